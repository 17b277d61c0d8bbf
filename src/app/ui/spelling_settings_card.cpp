/*
 * Builds a settings card with a check box and a language list for the spelling service and keeps
 * both in step with it. The constructor lays out the widgets, fills the list, and only then
 * connects the signals and runs a first sync. From there a user's change is written to the
 * service, and the service's settingsChanged signal brings its state back into the widgets. The
 * sync blocks the widgets' own signals, so the round trip ends there.
 */
#include "app/ui/spelling_settings_card.h"

#include "editor/spell_service.h"
#include "kit/i18n.h"
#include "kit/ui/settings_widgets.h"
#include "kit/ui/translated.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString cardText(const QString& key)
{
    return i18n::text(QStringLiteral("spelling.settings"), key);
}

// Returns a function that looks the text up on each call, so the wording can be fetched again
// later. The key is captured by value because callers pass a temporary.
settings_widgets::Text keyed(const QString& key)
{
    return [key] { return cardText(key); };
}

} // namespace

SpellingSettingsCard::SpellingSettingsCard(SpellService& spelling, QVBoxLayout* page, QWidget* content)
    : m_spelling(spelling)
{
    QVBoxLayout* card = settings_widgets::card(page, content, QStringLiteral("spellingCard"), keyed(QStringLiteral("title")),
                                               keyed(QStringLiteral("description")));
    m_frame = card->parentWidget();
    // Deleting the frame now deletes this object too, and with it the connections made below.
    setParent(m_frame);

    auto* switchRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = new QLabel(m_frame);
    translated::text(label, keyed(QStringLiteral("enabled.label")));
    texts->addWidget(label);
    texts->addWidget(settings_widgets::muted(keyed(QStringLiteral("enabled.description")), m_frame));
    m_enabled = new QCheckBox(m_frame);
    m_enabled->setObjectName(QStringLiteral("spellCheckEnabled"));
    m_enabled->setProperty("switch", true);
    translated::keep(m_enabled, [this, label] { m_enabled->setAccessibleName(label->text()); });
    switchRow->addLayout(texts, 1);
    switchRow->addWidget(m_enabled, 0, Qt::AlignVCenter);
    card->addLayout(switchRow);

    auto* languageRow = new QHBoxLayout;
    auto* languageLabel = new QLabel(m_frame);
    translated::text(languageLabel, keyed(QStringLiteral("languageLabel")));
    m_language = new QComboBox(m_frame);
    m_language->setObjectName(QStringLiteral("spellLanguage"));
    m_language->setMinimumWidth(160);
    translated::keep(m_language, [this, languageLabel] { m_language->setAccessibleName(languageLabel->text()); });
    // Each item carries its language code as data, which is what the service receives and what
    // findData searches. Adding to an empty combo box moves its index from -1 to 0, so filling it
    // after the connect below would write the first dictionary's language to the service.
    for (const SpellDictionary& d : spelling.available())
        m_language->addItem(spell_dictionaries::label(d.language), d.language);
    languageRow->addWidget(languageLabel, 1);
    languageRow->addWidget(m_language);
    card->addLayout(languageRow);

    QStringList missing;
    for (const QString& code : spelling.missingLanguages())
        missing << spell_dictionaries::label(code);
    // The list of missing languages is copied once here, while available() is asked again each
    // time the text is made.
    m_note = settings_widgets::muted([&spelling, missing] {
        return spelling.available().isEmpty()
                   ? cardText(QStringLiteral("noDictionary"))
                   : i18n::text(QStringLiteral("spelling.settings"), QStringLiteral("missing"),
                                {{QStringLiteral("languages"), missing.join(QStringLiteral(", "))}});
    }, m_frame);
    m_note->setObjectName(QStringLiteral("spellDictionaryNote"));
    m_note->setVisible(!missing.isEmpty());
    card->addWidget(m_note);

    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_spelling.setEnabled(on); });
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int row) {
        // The index is -1 when nothing is selected; there is no language code to pass on then.
        if (row >= 0)
            m_spelling.setLanguage(m_language->itemData(row).toString());
    });
    connect(&spelling, &SpellService::settingsChanged, this, &SpellingSettingsCard::syncFromService);
    syncFromService();
}

void SpellingSettingsCard::syncFromService()
{
    const bool any = !m_spelling.available().isEmpty();
    // Both blockers last until the function returns. Without them, showing the service's state
    // would count as a user's change and be written back.
    const QSignalBlocker a(m_enabled);
    const QSignalBlocker b(m_language);
    // With no dictionary the switch shows off and is greyed, whatever the service's own setting
    // says; that setting stays untouched.
    m_enabled->setChecked(any && m_spelling.isEnabled());
    m_enabled->setEnabled(any);
    // A language that is not in the list gives -1, which leaves the combo box without a selection.
    m_language->setCurrentIndex(m_language->findData(m_spelling.language()));
    m_language->setEnabled(any && m_spelling.isEnabled());
}

} // namespace lumora
