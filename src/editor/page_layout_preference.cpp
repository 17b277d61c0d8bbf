/*
 * Loads the page layout options from local settings once, at construction, and from then on
 * answers from memory, writing changes through as they are made.
 */
#include "editor/page_layout_preference.h"

#include "kit/local_settings.h"

namespace lumora {

namespace {

// The constructor takes just "1" as on, so a missing or unknown value reads as off.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

PageLayoutPreference::PageLayoutPreference(LocalSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    // Filled in directly, without emitting `changed`. Unrecognised values fall back to Lumora,
    // Letter and one heading line.
    m_options.style = styleFromName(settings.value(STYLE_KEY));
    m_options.paper = settings.value(PAPER_KEY) == QLatin1String("a4") ? PaperSize::A4 : PaperSize::Letter;
    m_options.twoLinesBeforeHeading = settings.value(HEADING_LINES_KEY) == QLatin1String("2");
    m_options.contdForRepeatedSpeaker = settings.value(CONTD_KEY) == QLatin1String("1");
    m_options.sceneNumbers = settings.value(SCENE_NUMBERS_KEY) == QLatin1String("1");
}

// `ok` tells a real "lumora" from the fallback: "Industry" with a capital gives Lumora and false.
PageLayoutStyle PageLayoutPreference::styleFromName(const QString& name, bool* ok)
{
    const bool industry = name == QLatin1String("industry");
    if (ok)
        *ok = industry || name == QLatin1String("lumora");
    return industry ? PageLayoutStyle::Industry : PageLayoutStyle::Lumora;
}

void PageLayoutPreference::setOptions(const PageLayoutOptions& options)
{
    if (options == m_options)
        return;
    // Updated and stored before the signal, so listeners that call options() see the new choice.
    // The words written must match those the constructor compares.
    m_options = options;
    m_settings.setValue(STYLE_KEY, options.style == PageLayoutStyle::Industry ? QStringLiteral("industry")
                                                                             : QStringLiteral("lumora"));
    m_settings.setValue(PAPER_KEY, options.paper == PaperSize::A4 ? QStringLiteral("a4") : QStringLiteral("letter"));
    m_settings.setValue(HEADING_LINES_KEY, options.twoLinesBeforeHeading ? QStringLiteral("2") : QStringLiteral("1"));
    m_settings.setValue(CONTD_KEY, flag(options.contdForRepeatedSpeaker));
    m_settings.setValue(SCENE_NUMBERS_KEY, flag(options.sceneNumbers));
    Q_EMIT changed(m_options);
}

} // namespace lumora
