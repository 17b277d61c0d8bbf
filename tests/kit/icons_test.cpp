/*
 * Checks the icon functions against the font and pictures built into the program, and checks which
 * colour a glyph takes from the theme. Colours are judged from what is painted: a pixmap becomes
 * an image, inkOf picks its dominant opaque colour, and that is compared with the tokens of the
 * theme just applied. Theme::apply changes the one QApplication of the process, so a test that
 * calls it ends by going back to Light and clearing the stylesheet.
 */
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include "common/log.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// The most common opaque colour of an image, which for a glyph is its ink.
QColor inkOf(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Antialiased edges are partly transparent, so only pixels with alpha 255 count as
            // ink.
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255)
                ++counts[c.rgb()];
        }
    QRgb best = 0;
    int most = 0;
    // On a tie the colour met first stays, and QHash has no fixed order, so only a clear majority
    // gives a stable answer.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    // Without one opaque pixel the result is an invalid colour, which equals no valid one, so a
    // blank image cannot pass for black ink.
    return most ? QColor::fromRgb(best) : QColor();
}

TEST(Icons, EveryNamedGlyphExistsInTheCompiledInFace)
{
    ASSERT_FALSE(icons::fontFamily().isEmpty());
    QFont font(icons::fontFamily());
    // With merging on, Qt may take a missing glyph from another installed font and the check would
    // pass wrongly.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics metrics(font);
    const QStringList names = icons::names();
    EXPECT_GE(names.size(), 74);
    for (const QString& name : names)
        EXPECT_TRUE(metrics.inFontUcs4(icons::codepoint(name))) << name.toStdString();
}

TEST(Icons, UnknownNamesGiveNothingAndSaySo)
{
    LogCapture log;
    EXPECT_TRUE(icons::icon(QStringLiteral("no_such_icon")).isNull());
    EXPECT_TRUE(icons::pixmap(QStringLiteral("no_such_icon"), 16).isNull());
    EXPECT_EQ(icons::codepoint(QStringLiteral("no_such_icon")), 0u);
    EXPECT_EQ(log.count(QStringLiteral("Unknown icon name: no_such_icon")), 2);
}

TEST(Icons, FollowTheThemeUnlessGivenAColour)
{
    const QIcon themed = icons::icon(QStringLiteral("stop"));
    const QIcon red = icons::icon(QStringLiteral("stop"), QColor(0xdc2626));
    for (ResolvedTheme r : {ResolvedTheme::Light, ResolvedTheme::Dark}) {
        Theme::apply(*qApp, r == ResolvedTheme::Dark ? ThemeChoice::Dark : ThemeChoice::Light);
        const ThemeTokens& t = Theme::instance().tokens();
        // The same icon object, painted after the switch, takes the new colours.
        EXPECT_EQ(inkOf(themed.pixmap(24).toImage()), t.text);
        EXPECT_EQ(inkOf(themed.pixmap(24, QIcon::Disabled).toImage()), t.mutedText);
        EXPECT_EQ(inkOf(red.pixmap(24).toImage()), QColor(0xdc2626));
    }
    Theme::apply(*qApp, ThemeChoice::Light);
    qApp->setStyleSheet(QString());
}

TEST(Icons, TheApplicationIconIsCompiledInAtEverySizeDesktopsAskFor)
{
    const QIcon icon = icons::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : icons::applicationIconSizes()) {
        // Loaded directly, because QIcon would scale a larger picture down and hide a missing
        // size.
        const QImage image(QStringLiteral(":/icons/lumora-%1.png").arg(size));
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // Drawn, not blank: the tile's corners are clear and its middle is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
}

TEST(Icons, AGlyphOnALabelTakesTheColourOfEachNewTheme)
{
    QLabel label;
    icons::showOnLabel(&label, QStringLiteral("history"), 24);
    QColor inks[2];
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        const QColor ink = inkOf(label.pixmap().toImage());
        EXPECT_EQ(ink.rgb(), Theme::instance().tokens().text.rgb()) << Theme::choiceText(choice).toStdString();
        // The comparison indexes the array: Light gives 0, Dark gives 1.
        inks[choice == ThemeChoice::Dark] = ink;
    }
    // If both themes had the same text colour, the loop would pass even for a label that never
    // changed.
    EXPECT_NE(inks[0], inks[1]);
    Theme::apply(*qApp, ThemeChoice::Light);
    qApp->setStyleSheet(QString());
}

} // namespace
