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

} // namespace lumora
