#pragma once

namespace lumora {

class ScreenplayDocument;

// Backspace and Delete next to blocks that are in the document but not on screen (outlines while
// they are hidden). The writer sees the element beyond them as the neighbour, so that is the one a
// join reaches; the hidden blocks keep their text and move below the joined element.
class HiddenBlockRules {
public:
    static void install(ScreenplayDocument& document);

    // At the start of an element after hidden blocks: joins it onto the element shown above, or
    // removes it when empty. False (no change) where no hidden block is next to the cursor.
    static bool backspace(ScreenplayDocument& document);
    // At the end of an element before hidden blocks: joins the element shown below onto it.
    static bool deleteForward(ScreenplayDocument& document);
};

} // namespace lumora
