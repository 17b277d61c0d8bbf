#include "editor/script_fonts.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct Drawn {
    QStringList families;
    bool allGlyphsFound = true;
};

// What Qt draws a text with: the face of each run and whether every character got a real glyph.
Drawn draw(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Drawn out;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        out.families << run.rawFont().familyName();
        for (const quint32 index : run.glyphIndexes())
            out.allGlyphsFound = out.allGlyphsFound && index != 0;
    }
    return out;
}

TEST(FontFallback, ChineseDrawsWithRealGlyphsInTheScriptAndInterfaceFonts)
{
    Theme::apply(*qApp, ThemeChoice::Light);
    const QString mixed = QStringLiteral("INT. 北京 - NIGHT 中文对白");
    for (const QFont& font : {ScriptFonts::scriptFont(16), QApplication::font()}) {
        SCOPED_TRACE(font.family().toStdString());
        const Drawn drawn = draw(mixed, font);
        EXPECT_TRUE(drawn.allGlyphsFound) << drawn.families.join(u',').toStdString();
        // The simplified-Chinese forms, not the Japanese ones fontconfig would pick first.
        EXPECT_EQ(drawn.families.filter(QStringLiteral("CJK SC")).size(), 1) << drawn.families.join(u',').toStdString();
        EXPECT_EQ(drawn.families.size(), 2) << "the Latin part stays in the font's own face";
    }
    // Latin text keeps the script face itself.
    EXPECT_EQ(draw(QStringLiteral("INT. HOUSE - NIGHT"), ScriptFonts::scriptFont(16)).families,
              QStringList{ScriptFonts::family()});
}

} // namespace
