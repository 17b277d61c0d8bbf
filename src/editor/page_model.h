#pragma once

#include <QLatin1String>
#include <QString>

#include <array>

namespace lumora {

// The line-count model of a screenplay page. The on-screen page breaks and the exported PDF pages are
// both computed from these values, so they agree on where a page ends.

// A value per element type, with the value for every type the table does not name.
template <typename T>
struct ElementTypeTable {
    struct Row {
        const char* type;
        T value;
    };
    std::array<Row, 7> rows;
    T otherTypes;

    bool contains(const QString& type) const
    {
        for (const Row& row : rows) {
            if (type == QLatin1String(row.type))
                return true;
        }
        return false;
    }
    // Readers that need another default for unnamed types (the PDF has its own) pass it here.
    T valueOr(const QString& type, T fallback) const
    {
        for (const Row& row : rows) {
            if (type == QLatin1String(row.type))
                return row.value;
        }
        return fallback;
    }
    T value(const QString& type) const { return valueOr(type, otherTypes); }
};

// Line units on one page.
inline constexpr int LINES_PER_PAGE = 56;

// Characters per line, by element type.
inline constexpr ElementTypeTable<int> CHARS_PER_LINE{
    {{
        {"heading", 60},
        {"subheading", 60},
        {"action", 60},
        {"character", 60},
        {"dialogue", 35},
        {"parenthetical", 28},
        {"transition", 60},
    }},
    55,
};

// Spacing lines before an element, by element type.
inline constexpr ElementTypeTable<double> ELEMENT_LINE_HEIGHTS{
    {{
        {"heading", 1.5},
        {"subheading", 1.0},
        {"action", 0.5},
        {"character", 0.5},
        {"dialogue", 0.0},
        {"parenthetical", 0.0},
        {"transition", 0.5},
    }},
    1.0,
};

// How many following elements an element keeps on its page, by element type.
inline constexpr ElementTypeTable<int> KEEP_TOGETHER{
    {{
        {"heading", 2},
        {"subheading", 2},
        {"action", 1},
        {"character", 2},
        {"dialogue", 1},
        {"parenthetical", 1},
        {"transition", 0},
    }},
    0,
};

// Which page layout the page view, the PDF and the page count follow. Lumora is the program's own
// layout; Industry is the layout readers of exchanged scripts expect (Courier 12 pt, 6 lines per inch).
enum class PageLayoutStyle { Lumora, Industry };
enum class PaperSize { Letter, A4 };

struct PageLayoutOptions {
    PageLayoutStyle style = PageLayoutStyle::Lumora;
    PaperSize paper = PaperSize::Letter;
    // Industry only: two blank lines before a scene heading instead of one.
    bool twoLinesBeforeHeading = false;
    // Industry only: " (CONT'D)" after a cue that repeats the speaker after only action in a scene.
    bool contdForRepeatedSpeaker = false;
    // Industry only: scene numbers in both margins, numbered as the scene sidebar numbers them.
    bool sceneNumbers = false;

    bool operator==(const PageLayoutOptions&) const = default;
};

// How a layout prints one element type.
struct ElementPrintRow {
    int charsPerLine = 60;
    double spacing = 0;      // blank lines before the element; none at the top of a page
    int keepTogether = 0;    // Lumora: following elements kept on the element's page
    double left = 108;       // points from the paper's left edge
    bool rightAligned = false; // lines end at the layout's right margin instead
};

// A page layout as constants: the line budget, the geometry of the printed page and a row per
// element type. The pagination walk reads its rules from `style`.
struct PageLayout {
    PageLayoutStyle style = PageLayoutStyle::Lumora;
    int linesPerPage = LINES_PER_PAGE; // the line budget
    // Lines one page can show. Industry: the budget's spare line takes a transition that would
    // otherwise open the next page, and the "(MORE)" under split dialogue.
    int linesDrawn = 55;
    double paperWidth = 612;
    double paperHeight = 792;
    double textLeft = 108;
    double textRight = 540;
    double firstBaseline = 72;
    double linePitch = 12;
    double pageNumberBaseline = 48;
    double cueLeft = 252; // where "(MORE)" and the repeated cue go
    ElementTypeTable<ElementPrintRow> rows;

    const ElementPrintRow& row(const QString& type) const
    {
        for (const auto& r : rows.rows) {
            if (type == QLatin1String(r.type))
                return r.value;
        }
        return rows.otherTypes;
    }
};

// The program's own layout as printed: the page model above with the offsets of the printed page.
inline constexpr PageLayout LUMORA_PAGE_LAYOUT{
    PageLayoutStyle::Lumora, LINES_PER_PAGE, 55, 612, 792, 108, 540, 72, 12, 48, 252,
    {{{
         {"heading", {60, 1.5, 2, 108, false}},
         {"subheading", {60, 1.0, 2, 108, false}},
         {"action", {60, 0.5, 1, 108, false}},
         {"character", {60, 0.5, 2, 252, false}},
         {"dialogue", {35, 0.0, 1, 180, false}},
         {"parenthetical", {28, 0.0, 1, 216, false}},
         {"transition", {60, 0.5, 0, 396, false}},
     }},
     {60, 0, 0, 108, false}},
};

// Letter, 10 characters per inch and 6 lines per inch: 54 lines of text, one blank line between
// elements and none inside a dialogue block.
inline constexpr PageLayout INDUSTRY_PAGE_LAYOUT{
    PageLayoutStyle::Industry, 54, 55, 612, 792, 108, 540, 81, 12, 45, 266.4,
    {{{
         {"heading", {60, 1, 0, 108, false}},
         {"subheading", {60, 1, 0, 108, false}},
         {"action", {60, 1, 0, 108, false}},
         {"character", {38, 1, 0, 266.4, false}},
         {"dialogue", {35, 0, 0, 180, false}},
         {"parenthetical", {20, 0, 0, 223.2, false}},
         {"transition", {60, 1, 0, 108, true}},
     }},
     {60, 1, 0, 108, false}},
};

// Dual dialogue: two speeches side by side, each in a column of its own across the text block of the
// page. Measured in characters of the monospaced face from the column's left edge; the same in every
// layout, since both print ten characters to the inch across the same six inches.
inline constexpr int DUAL_COLUMN_CHARS = 28;     // a column's width; the dialogue fills it
inline constexpr int DUAL_COLUMN_GAP_CHARS = 4;  // between the two columns
inline constexpr double DUAL_CHAR_WIDTH = 7.2;   // points per character at 12 points

struct DualColumnRow {
    int indentChars = 0; // from the column's left edge
    int charsPerLine = DUAL_COLUMN_CHARS;
};

// How a speech element prints in a column: the cue over its middle, parentheticals indented.
inline DualColumnRow dualColumnRow(const QString& type)
{
    if (type == QLatin1String("character"))
        return {7, 21};
    if (type == QLatin1String("parenthetical"))
        return {3, 22};
    return {0, DUAL_COLUMN_CHARS};
}

// The left edge of a column in points: 0 the left column, 1 the right one.
inline double dualColumnLeft(const PageLayout& layout, int column)
{
    return layout.textLeft + column * (DUAL_COLUMN_CHARS + DUAL_COLUMN_GAP_CHARS) * DUAL_CHAR_WIDTH;
}

inline constexpr double A4_WIDTH = 595.28;
inline constexpr double A4_HEIGHT = 841.89;

// The layout the options choose; the Lumora layout is always Letter. A4 keeps the Letter text block where it is from the top and left
// edges (the binding side), so a script paginates the same on either paper.
inline PageLayout pageLayoutFor(const PageLayoutOptions& options)
{
    PageLayout layout = options.style == PageLayoutStyle::Industry ? INDUSTRY_PAGE_LAYOUT : LUMORA_PAGE_LAYOUT;
    if (options.style == PageLayoutStyle::Industry && options.twoLinesBeforeHeading) {
        for (auto& r : layout.rows.rows) {
            if (QLatin1String(r.type) == QLatin1String("heading"))
                r.value.spacing = 2;
        }
    }
    if (options.style == PageLayoutStyle::Industry && options.paper == PaperSize::A4) {
        layout.paperWidth = A4_WIDTH;
        layout.paperHeight = A4_HEIGHT;
    }
    return layout;
}

} // namespace lumora
