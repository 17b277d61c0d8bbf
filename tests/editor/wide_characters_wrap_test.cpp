// Chinese, Japanese and Korean characters print two cells wide: lines are measured, wrapped and
// counted in cells, and words without spaces break between their wide characters.
#include "editor/pagination.h"
#include "editor/pagination_walk.h"
#include "editor/print_cells.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(PrintCells, WideAndFullwidthCharactersTakeTwoCells)
{
    // Each row is independent, and the name is printed on a mismatch because the text alone may be
    // hard to tell apart.
    struct Row {
        const char* name;
        QString text;
        qsizetype cells;
    };
    // In the mixed row "INT. " takes 5 cells, the two ideographs 4 and " - NIGHT" 8, which makes
    // 17. The character outside the BMP fills two UTF-16 units of the QString, so a count per unit
    // would give it twice its width.
    const Row rows[] = {
        {"Latin", QStringLiteral("Hello, world."), 13},
        {"accented Latin and Cyrillic", QStringLiteral("Café Привет"), 11},
        {"Han ideographs", QStringLiteral("北京"), 4},
        {"kana", QStringLiteral("ひらがなカタカナ"), 16},
        {"hangul syllables", QStringLiteral("안녕"), 4},
        {"fullwidth and ideographic punctuation", QStringLiteral("，。！？「」（）"), 16},
        {"fullwidth Latin", QStringLiteral("ＡＢ"), 4},
        {"halfwidth katakana stays narrow", QStringLiteral("ｱｲ"), 2},
        {"ellipsis and dashes stay narrow", QStringLiteral("…—“”"), 4},
        {"a Han character outside the BMP is one wide character", QString::fromUcs4(U"\U00020000"), 2},
        {"mixed", QStringLiteral("INT. 北京 - NIGHT"), 17},
    };
    for (const Row& row : rows)
        EXPECT_EQ(printCells(row.text), row.cells) << row.name;
    // One wide character is enough for a true answer; the long dash and the ellipsis are not ASCII
    // but still count as narrow.
    EXPECT_FALSE(hasWideCells(QStringLiteral("INT. KITCHEN — DAY…")));
    EXPECT_TRUE(hasWideCells(QStringLiteral("KITCHEN。")));
}

// Cycles through the pool, so a shorter result is a prefix of a longer one and han(35).mid(30) is
// what follows han(30). The pool holds no punctuation and nothing outside the BMP: lines may break
// between its characters, and n characters are n QChars and 2n cells.
QString han(int n)
{
    static const QString pool = QStringLiteral("李雷走进房间看见窗外的雨下得很大他坐下来点了一支烟");
    QString out;
    for (int i = 0; i < n; ++i)
        out += pool[i % pool.size()];
    return out;
}

struct WrapRow {
    const char* name;
    QString text;
    int width;
    // A word wider than this is cut inside; with 0 it stays whole even past the width. So
    // "well-known" keeps its 10 cells at width 5, while "abcdefg" with 3 is cut into 3, 3 and 1.
    int cutAbove;
    QStringList lines;
    // Width of each expected line, in the order of lines; the space dropped at a break is not
    // counted.
    std::vector<qsizetype> cells;
};

TEST(WideCharacterWrap, BreaksBetweenWideCharactersAndCountsTheirCells)
{
    // The comma rows show the rule for closing marks. At width 9 four ideographs take 8 cells and
    // the comma would reach 10, so the fourth ideograph moves down with it and the lines are 6 and
    // 8 cells. At width 10 the comma fits and stays.
    const WrapRow rows[] = {
        {"Chinese action fills 60 cells with 30 characters", han(35), 60, 0, {han(30), han(35).mid(30)}, {60, 10}},
        {"Chinese dialogue wraps at 35 cells: 17 characters", han(20), 35, 35, {han(17), han(20).mid(17)}, {34, 6}},
        {"a Chinese cue is one line", QStringLiteral("韩梅梅"), 60, 0, {QStringLiteral("韩梅梅")}, {6}},
        {"a Chinese transition", QStringLiteral("切换到："), 60, 0, {QStringLiteral("切换到：")}, {8}},
        {"Latin then Chinese after a space", QStringLiteral("Hello 世界你好"), 10, 0,
         {QStringLiteral("Hello 世界"), QStringLiteral("你好")}, {10, 4}},
        {"Latin runs on from a full stop without a space", QStringLiteral("李雷走进房间。Hello."), 14, 0,
         {QStringLiteral("李雷走进房间。"), QStringLiteral("Hello.")}, {14, 6}},
        {"no break before a fullwidth comma", QStringLiteral("一二三四，五六"), 9, 0,
         {QStringLiteral("一二三"), QStringLiteral("四，五六")}, {6, 8}},
        {"a comma that fits ends the line", QStringLiteral("一二三四，五六"), 10, 0,
         {QStringLiteral("一二三四，"), QStringLiteral("五六")}, {10, 4}},
        {"no break before a full stop and a closing bracket", QStringLiteral("他说「走吧。」然后"), 13, 0,
         {QStringLiteral("他说「走"), QStringLiteral("吧。」然后")}, {8, 10}},
        {"no break after an opening bracket", QStringLiteral("一二三「四五」"), 9, 0,
         {QStringLiteral("一二三"), QStringLiteral("「四五」")}, {6, 8}},
        {"no break before ! and ?", QStringLiteral("好吗？是的！"), 5, 0,
         {QStringLiteral("好"), QStringLiteral("吗？"), QStringLiteral("是"), QStringLiteral("的！")}, {2, 4, 2, 4}},
        {"Korean wraps at its spaces", QStringLiteral("안녕하세요 세계"), 10, 0,
         {QStringLiteral("안녕하세요"), QStringLiteral("세계")}, {10, 4}},
        {"Japanese without spaces", QStringLiteral("東京へ行きます"), 8, 0,
         {QStringLiteral("東京へ行"), QStringLiteral("きます")}, {8, 6}},
        {"a line break still ends a line", QStringLiteral("一二\n三"), 60, 0, {QStringLiteral("一二"), QStringLiteral("三")}, {4, 2}},
        {"Latin words are not broken at hyphens", QStringLiteral("well-known thing"), 5, 0,
         {QStringLiteral("well-known"), QStringLiteral("thing")}, {10, 5}},
        {"a long Latin word is cut in cells", QStringLiteral("abcdefg"), 3, 3,
         {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("g")}, {3, 3, 1}},
        {"fullwidth letters break like ideographs", QStringLiteral("ＡＢＣ"), 4, 4,
         {QStringLiteral("ＡＢ"), QStringLiteral("Ｃ")}, {4, 2}},
    };
    for (const WrapRow& row : rows) {
        const std::vector<WrappedLine> lines = wrapPrintedText(row.text, row.width, row.cutAbove);
        QStringList texts;
        std::vector<qsizetype> cells;
        for (const WrappedLine& line : lines) {
            texts << lineText(row.text, line);
            cells.push_back(line.length);
            // The length of a line is in cells and not in QChars, so it must agree with measuring
            // the text cut out for that line.
            EXPECT_EQ(printCells(texts.back()), line.length) << row.name;
        }
        EXPECT_EQ(texts, row.lines) << row.name;
        EXPECT_EQ(cells, row.cells) << row.name;
        // Counting and wrapping must agree for the same arguments, or a count would not match the
        // lines laid out.
        const WrapCount count = countPrintedLines(row.text, row.width, row.cutAbove);
        EXPECT_EQ(count.lines, int(lines.size())) << row.name;
        EXPECT_EQ(count.longest, *std::max_element(cells.begin(), cells.end())) << row.name;
    }
}

TEST(WideCharacterWrap, ElementsCountTheirLinesInCells)
{
    // 30 Han characters are one 60-cell action line, 31 are two; 18 in dialogue (36 cells) are two.
    EXPECT_EQ(elementLineCount(QStringLiteral("action"), han(30)), 1);
    EXPECT_EQ(elementLineCount(QStringLiteral("action"), han(31)), 2);
    EXPECT_EQ(elementLineCount(QStringLiteral("dialogue"), han(17)), 1);
    EXPECT_EQ(elementLineCount(QStringLiteral("dialogue"), han(18)), 2);
    // 13 Han characters and the brackets the editor adds: 28 cells, one parenthetical line.
    EXPECT_EQ(elementLineCount(QStringLiteral("parenthetical"), han(13)), 1);
    // 14 characters and the two narrow brackets make 30 cells, one character too many for the
    // line.
    EXPECT_EQ(elementLineCount(QStringLiteral("parenthetical"), han(14)), 2);
    // Fullwidth brackets are brackets: none are added around them, so 13 characters inside them fit.
    EXPECT_FALSE(missingBrackets(QStringLiteral(" （") + han(12) + QStringLiteral("） ")));
    // Twelve Han characters and two fullwidth brackets are 14 wide characters, again 28 cells.
    EXPECT_EQ(elementLineCount(QStringLiteral("parenthetical"), QStringLiteral("（") + han(12) + QStringLiteral("）")), 1);
    // An opening bracket without its partner still counts as missing brackets.
    EXPECT_TRUE(missingBrackets(QStringLiteral("（") + han(3)));
    // A sentence ending in an ideographic full stop is a place where an element may be split.
    const std::vector<WrappedLine> lines = wrapPrintedText(han(9) + QStringLiteral("。") + han(10), 20);
    // Nine characters and the full stop fill the 20 cells exactly, so the stop closes the first
    // line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].endsSentence);
}

} // namespace
