/*
 * Checks the theme from its stored text to the pixels of a button. The first tests use functions
 * that need no applied theme: parsing and saving the choice, the colour tokens, the stylesheet
 * made from them and the reading of the desktop's value. The ThemeApplied tests then change the
 * real application and look at its palette, stylesheet and signals. A choice is what the user
 * picked, while the resolved theme is Light or Dark, and the two part only for System, where the
 * desktop decides.
 */
#include "kit/local_settings.h"
#include "kit/ui/system_color_scheme.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QDBusVariant>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(ThemeChoiceText, ParsesPersistedValuesAndDefaultsToSystem)
{
    // Spaces around the word and its letter case are ignored, but the whole word must match: "
    // Dark " is dark, while "darkish" falls back to System.
    const std::pair<const char*, ThemeChoice> cases[] = {
        {"light", ThemeChoice::Light}, {"dark", ThemeChoice::Dark},     {"system", ThemeChoice::System},
        {" Dark ", ThemeChoice::Dark}, {"LIGHT", ThemeChoice::Light},   {"", ThemeChoice::System},
        {"sepia", ThemeChoice::System}, {"darkish", ThemeChoice::System},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Theme::parseChoice(QString::fromUtf8(text)), expected) << text;
    for (ThemeChoice c : {ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System})
        EXPECT_EQ(Theme::parseChoice(Theme::choiceText(c)), c);
}

TEST(ThemeChoiceText, IsKeptInTheLocalSettingsUnderTheme)
{
    QTemporaryDir dir;
    LocalSettings settings(dir.path());
    EXPECT_EQ(Theme::loadChoice(settings), ThemeChoice::System);
    Theme::saveChoice(settings, ThemeChoice::Dark);
    EXPECT_EQ(settings.value(QStringLiteral("theme")), QStringLiteral("dark"));
    // A second settings object on the same directory has to read the value back from disk, so this
    // shows that it was really written.
    EXPECT_EQ(Theme::loadChoice(LocalSettings(dir.path())), ThemeChoice::Dark);
}

TEST(ThemeTokens, LightAndDarkDifferAndKeepTextReadable)
{
    const ThemeTokens light = Theme::tokensFor(ResolvedTheme::Light);
    const ThemeTokens dark = Theme::tokensFor(ResolvedTheme::Dark);
    EXPECT_NE(light.background, dark.background);
    EXPECT_NE(light.text, dark.text);
    EXPECT_GT(light.background.lightness(), dark.background.lightness());
    for (const ThemeTokens* t : {&light, &dark}) {
        // Lightness runs from 0 to 255, so main text must stand more than half the range away from
        // its background. Muted text may come closer, but not within 60. The absolute value lets
        // one check serve both dark on light and light on dark.
        EXPECT_GT(std::abs(t->text.lightness() - t->background.lightness()), 150);
        EXPECT_GT(std::abs(t->mutedText.lightness() - t->background.lightness()), 60);
        EXPECT_GT(std::abs(t->toastText.lightness() - t->toastBackground.lightness()), 150);
        EXPECT_NE(t->hover, t->background);
        EXPECT_NE(t->border, t->background);
    }
}

TEST(ThemeStyleSheet, FillsEveryPlaceholderFromTheTokens)
{
    for (ResolvedTheme r : {ResolvedTheme::Light, ResolvedTheme::Dark}) {
        const ThemeTokens t = Theme::tokensFor(r);
        const QString sheet = Theme::styleSheetFor(t);
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "unfilled placeholder";
        EXPECT_TRUE(sheet.contains(t.accent.name()));
        EXPECT_TRUE(sheet.contains(r == ResolvedTheme::Dark ? QStringLiteral("_dark.svg") : QStringLiteral("_light.svg")));
    }
}

TEST(SystemColorSchemeValue, ReadsThePortalsColourScheme)
{
    // The portal sends an unsigned number: 1 prefers dark, 2 prefers light and 0 states no
    // preference, which gives no theme rather than a default.
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(1u)), ResolvedTheme::Dark);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(2u)), ResolvedTheme::Light);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(0u)), std::nullopt);
    EXPECT_EQ(SystemColorScheme::fromPortalValue(QVariant(QStringLiteral("dark"))), std::nullopt);
    // Read() answers with the value wrapped twice.
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
    EXPECT_EQ(SystemColorScheme::fromPortalValue(wrapped), ResolvedTheme::Dark);
}

// Applying changes the whole application; the fixture puts the plain look back for the other tests.
class ThemeApplied : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Applying a theme sets a stylesheet too, so the sheet has to be cleared afterwards and
        // not before.
        Theme::apply(*qApp, ThemeChoice::Light);
        qApp->setStyleSheet(QString());
    }

    static QColor centreLeftPixel(QWidget& w)
    {
        // The widget is not shown, so the stylesheet has to be applied by hand before the size
        // hint is asked for; padding and font from the sheet change that size.
        w.ensurePolished();
        w.resize(w.sizeHint());
        const QImage image = w.grab().toImage();
        // Four pixels in at half height is past the border and left of the centred text, so the
        // pixel shows the fill of the button.
        return image.pixelColor(4, image.height() / 2);
    }
};

TEST_F(ThemeApplied, SetsFusionThePaletteAndTheStyleSheet)
{
    Theme::apply(*qApp, ThemeChoice::Dark);
    Theme& theme = Theme::instance();
    {
        // While a stylesheet is set, style() is Qt's stylesheet proxy; the base style shows without it.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        // The sheet must be back before the checks below, which compare it and draw buttons with
        // it.
        qApp->setStyleSheet(sheet);
    }
    EXPECT_EQ(theme.choice(), ThemeChoice::Dark);
    EXPECT_EQ(theme.resolved(), ResolvedTheme::Dark);
    const ThemeTokens& t = theme.tokens();
    EXPECT_EQ(t.background, Theme::tokensFor(ResolvedTheme::Dark).background);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), t.background);
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), t.text);
    EXPECT_EQ(qApp->styleSheet(), Theme::styleSheetFor(t));

    // The stylesheet really reaches widgets: a primary button is drawn in the accent colour.
    QPushButton primary(QStringLiteral("New Script"));
    // Set before the widget is first polished, because a selector on a property is matched at that
    // point and a later change would not restyle the button by itself.
    primary.setProperty("variant", QStringLiteral("primary"));
    EXPECT_EQ(centreLeftPixel(primary), t.accent);
    QPushButton plain(QStringLiteral("Cancel"));
    EXPECT_EQ(centreLeftPixel(plain), t.background);
}

TEST_F(ThemeApplied, ChoiceChangesAnnounceTheResolvedTheme)
{
    // Starting from a known theme makes the switch to Dark a real change, whatever ran before.
    Theme::apply(*qApp, ThemeChoice::Light);
    Theme& theme = Theme::instance();
    QSignalSpy changed(&theme, &Theme::themeChanged);

    theme.setChoice(ThemeChoice::Dark);
    ASSERT_EQ(changed.count(), 1);
    // takeFirst also removes the signal from the spy, so the count of 0 below speaks only of the
    // repeated choice.
    EXPECT_EQ(changed.takeFirst().at(0).value<ResolvedTheme>(), ResolvedTheme::Dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::tokensFor(ResolvedTheme::Dark).background);

    theme.setChoice(ThemeChoice::Dark);
    EXPECT_EQ(changed.count(), 0) << "the same choice again changes nothing";
}

TEST_F(ThemeApplied, SystemChoiceFollowsTheDesktopLiveAndExplicitChoicesDoNot)
{
    Theme::apply(*qApp, ThemeChoice::System);
    Theme& theme = Theme::instance();
    // Fixes the starting scheme before the spy exists, so the result does not depend on the
    // desktop the tests run on.
    theme.setSystemScheme(ResolvedTheme::Light);
    QSignalSpy changed(&theme, &Theme::themeChanged);

    theme.setSystemScheme(ResolvedTheme::Dark);
    EXPECT_EQ(theme.resolved(), ResolvedTheme::Dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::tokensFor(ResolvedTheme::Dark).background);

    theme.setChoice(ThemeChoice::Light);
    // Drops what the explicit choice itself announced, so that only signals caused by the desktop
    // would be counted.
    changed.clear();
    theme.setSystemScheme(ResolvedTheme::Light);
    // The desktop's scheme is remembered even while an explicit choice hides it. It is left at
    // Dark here, which is what the return to System below must show.
    theme.setSystemScheme(ResolvedTheme::Dark);
    EXPECT_EQ(theme.resolved(), ResolvedTheme::Light);
    EXPECT_EQ(changed.count(), 0);

    // Back to "system": the desktop's current scheme applies at once.
    theme.setChoice(ThemeChoice::System);
    EXPECT_EQ(theme.resolved(), ResolvedTheme::Dark);
}

} // namespace
