#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// What the PDF export draws, computed before anything is drawn. Units are points (1/72 inch) on a US
// Letter page, measured from the left edge and from the top edge downward.

enum class PdfFace { Regular, Bold, Italic, BoldItalic };
// The family a layout is printed in: JetBrains Mono for the Lumora layout, Courier Prime for Industry.
// CjkMono is never a layout's own: it prints the Chinese (and other Han, kana and Hangul) characters
// that neither of them has.
enum class PdfTypeface { ScriptMono, CourierPrime, CjkMono };
enum class PdfAlign { Left, Center, Right };

// One text on a page. (x, baseline) is the left end, the centre or the right end of the text's baseline,
// as `align` says.
struct PdfText {
    QString text;
    double x = 0;
    double baseline = 0;
    PdfAlign align = PdfAlign::Left;
    PdfFace face = PdfFace::Regular;
    double size = 12;
    // A 0.5 pt rule 2 pt below the baseline, as long as the text.
    bool underline = false;

    // Script lines only: the index of the printed element among the document's script elements, its
    // element type and whether this is the element's first line.
    int element = -1;
    QString elementType;
    bool firstOfElement = false;

    bool operator==(const PdfText&) const = default;
};

struct PdfPage {
    int number = 0;               // script pages from 1; 0 for the title page
    std::vector<PdfText> lines;   // in drawing order
    std::optional<PdfText> pageNumber; // "2." and on; never on page 1 or the title page

    bool operator==(const PdfPage&) const = default;
};

struct PdfLayout {
    PdfTypeface typeface = PdfTypeface::ScriptMono;
    double pageWidth = 612;  // points; A4 is 595.28 x 841.89
    double pageHeight = 792;
    std::optional<PdfPage> titlePage; // the first physical page when present
    std::vector<PdfPage> pages;       // the script pages; empty when the document has nothing to print

    bool isEmpty() const { return pages.empty(); }
    int physicalPageCount() const { return int(pages.size()) + (titlePage ? 1 : 0); }
    bool operator==(const PdfLayout&) const = default;
};

// Page geometry.
inline constexpr double PDF_PAGE_WIDTH = 612;
inline constexpr double PDF_PAGE_HEIGHT = 792;
inline constexpr int PDF_TEXT_LEFT = 108;         // offsets of the element types are added to this
inline constexpr int PDF_TEXT_RIGHT = 540;        // the right margin; page numbers end here
inline constexpr double PDF_FIRST_BASELINE = 72;
inline constexpr double PDF_LAST_BASELINE = 720;  // no baseline of a script line lies below this
inline constexpr double PDF_LINE_PITCH = 12;
inline constexpr double PDF_TEXT_SIZE = 12;
inline constexpr double PDF_TITLE_SIZE = 24;
inline constexpr double PDF_PAGE_NUMBER_BASELINE = 48;
// Every glyph of the script face advances 600/1000 em: 7.2 pt at 12 pt.
inline constexpr double PDF_GLYPH_ADVANCE = 7.2;

} // namespace lumora
