#pragma once

#include "editor/document.h"
#include "editor/dual_dialogue.h"
#include "editor/page_model.h"
#include "editor/pagination_walk.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace lumora {

// An element that starts a page (page 1 has none). blockIndex is the top-level block's index in the
// document (for a QTextDocument, its block number).
struct PageStart {
    int blockIndex = 0;
    int pageNumber = 2;
    bool isManualBreak = false;
    // The element's line the page starts at: 0, except where the industry layout splits an element.
    int firstLine = 0;

    bool operator==(const PageStart&) const = default;
};

// One counted entry of the pagination walk. Outline blocks and legacy paragraphs produce none.
struct PaginationEntry {
    enum class Kind { Element, Break };

    Kind kind = Kind::Element;
    int blockIndex = 0;
    double height = 0;    // Element only: spacing lines plus line count
    int keepTogether = 0; // Element only
    // Element only, in the Lumora layout: the parts of the height, and the lines that elements
    // keeping this one with them count (see LumoraLines).
    double spacing = 0;
    int lines = 1;
    int lookAheadLines = 1;
    WalkElement printed;  // Element only, in the industry layout: the element as printed
    // Element only: its part in a speech, and its lines when printed in a dual-dialogue column.
    SpeechSlot speech;
    int dualLines = 1;

    bool operator==(const PaginationEntry&) const = default;

    static PaginationEntry element(int blockIndex, const QString& type, int lineCount);
    // The element as the Lumora layout prints it: `text` as the editor holds it, line breaks as line
    // feeds or U+2028.
    static PaginationEntry lumoraElement(int blockIndex, const QString& type, QStringView text);
    static PaginationEntry pageBreak(int blockIndex);
};

// Line count of an element's text, in which line breaks are line feeds, as the Lumora layout prints
// it: word-wrapped at the type's characters per line, each line break ending a line (see
// lumoraPrintedLines), a parenthetical with the brackets the editor shows.
int elementLineCount(const QString& type, QStringView text);
// The element's spacing lines plus its line count.
double elementHeight(const QString& type, QStringView text);
// The same for a stored block, read from its runs without joining them.
int elementLineCount(const Block& block);

// The Lumora walk over prepared entries, the one the page view and the PDF both page by: a single
// pass, each element looking ahead at most its keep-together count. A manual break starts a new page
// (two in a row advance the page number twice; a trailing one opens no page). Two rules keep every
// line on the paper where the 56-unit budget alone would not, since a page draws 55 lines: an element
// whose lines would pass the last drawn line moves to the next page with the elements before it that
// keep it with them, and an element taller than a page continues at the top of the next one.
std::vector<PageStart> paginateEntries(const std::vector<PaginationEntry>& entries);
// The same walk for the chosen layout: the industry layout walks the printed elements by its rules.
std::vector<PageStart> paginateEntries(const std::vector<PaginationEntry>& entries, PageLayoutStyle style,
                                       const PageLayout& layout);

// The walk over a live document's entries by block number, as PaginationCache keeps them.
std::vector<PageStart> paginateBlocks(const std::vector<std::optional<PaginationEntry>>& blocks, PageLayoutStyle style,
                                      const PageLayout& layout);

// Where a Lumora walk over a live document's entries picks up: after a page start, its state is the
// page and what of the element that starts it lies on that page, whatever came before.
struct LumoraWalkState {
    std::size_t block = 0; // the first block to walk
    int page = 1;
    double lines = 0;  // line units counted against the budget
    double drawn = 0;  // lines drawn, the page's first spacing not among them
    std::size_t pageFirst = 0; // the block that starts the page; walks from the start have none before them

    // After the last page start of the element `entry` of `start`.
    static LumoraWalkState after(const PageStart& start, const PaginationEntry& entry);
};
// Walks from `from`, handing each page start to `emit`, which returns false to stop there.
void resumeLumoraWalk(const std::vector<std::optional<PaginationEntry>>& blocks, const LumoraWalkState& from,
                      const std::function<bool(const PageStart&)>& emit);

// Page starts of a stored document or of the live one (read straight from the block formats and texts,
// no layout measurement).
std::vector<PageStart> paginate(const std::vector<Block>& blocks);
std::vector<PageStart> paginate(const Document& document);
std::vector<PageStart> paginate(const QTextDocument& document);
// Page starts in the chosen layout: what the printed pages of that layout begin with.
std::vector<PageStart> paginate(const std::vector<Block>& blocks, const PageLayoutOptions& options);
std::vector<PageStart> paginate(const QTextDocument& document, const PageLayoutOptions& options);

// The counted entries of the live document in block order: what paginate walks.
std::vector<PaginationEntry> paginationEntries(const QTextDocument& document);
// The entry of one live block; nothing for a block that counts for nothing (outlines, legacy paragraphs).
std::optional<PaginationEntry> paginationEntry(const QTextBlock& block);
// The entry of one live block in the industry layout, measured as it is printed.
std::optional<PaginationEntry> industryPaginationEntry(const QTextBlock& block, const PageLayout& layout);

// Lines of a speech element's text in a dual-dialogue column (a parenthetical with the brackets the
// editor shows).
int dualColumnLines(const QString& type, QStringView text);

// Each dual pair of speeches becomes one entry, on the left cue's block: the two halves side by side,
// as tall as the taller one, never split. A pair too tall for one page is left as two ordinary
// speeches one after the other. Entries for other blocks are kept as they are.
void joinDualPairs(std::vector<PaginationEntry>& entries, const PageLayout& layout);
void joinDualPairs(std::vector<std::optional<PaginationEntry>>& blocks, const PageLayout& layout);
// Whether any entry is a marked cue: only then is there anything to join.
bool holdsDualMarks(const std::vector<std::optional<PaginationEntry>>& blocks);

// Number of pages the page starts describe (a trailing page break opens no visible page).
inline int pageCount(const std::vector<PageStart>& starts) { return starts.empty() ? 1 : starts.back().pageNumber; }

} // namespace lumora
