#pragma once

#include "editor/screenplay_layout.h"

class QTextBlock;

namespace lumora {

// How each element looks on screen: spacing, alignment and column width. Vertical space between two
// blocks is the larger of the first one's space below and the second one's space above, as margins
// collapse on a page; so a block's top space depends on the block before it.
class ElementStyles {
public:
    static BlockStyle styleFor(const QTextBlock& block);

    // Space above and below a block before collapsing, in px.
    static qreal spaceAbove(const QTextBlock& block);
    static qreal spaceBelow(const QTextBlock& block);
    // Extra left inset of an outline block by its level (act, sequence, beat), in px.
    static qreal outlineInset(int level);
};

} // namespace lumora
