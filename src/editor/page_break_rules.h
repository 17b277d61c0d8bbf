#pragma once

class QTextBlock;

namespace lumora {

class ScreenplayDocument;

// Manual page breaks: the insert command, and removal with Backspace from the element after one
// (or with Backspace or Delete while the break itself holds the cursor).
class PageBreakRules {
public:
    static void install(ScreenplayDocument& document);

    // A page break before the script element holding the anchor; false (and no change) when the
    // anchor is in an outline block or a legacy paragraph.
    static bool insertPageBreak(ScreenplayDocument& document);
    static bool backspace(ScreenplayDocument& document);
    // Removes the break in one update; the caret ends at the start of the block that followed it.
    static void removeBreak(ScreenplayDocument& document, const QTextBlock& pageBreak);
    static bool deleteForward(ScreenplayDocument& document);
};

} // namespace lumora
