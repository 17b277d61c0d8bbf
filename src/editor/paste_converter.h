#pragma once

#include "editor/document.h"

#include <QString>

#include <vector>

namespace lumora {

// Turns clipboard content from outside the editor into document blocks. Pure functions: no widgets,
// no live document; the caller decides where the blocks go (the first block's inline content at the
// cursor, the rest as new blocks after it).
//
// HTML is read with a small tolerant tokenizer of our own (unclosed and stray tags, unquoted and
// valueless attributes, any letter case, Windows CF_HTML headers). Work and memory stay linear in the
// input for any input; nothing here throws.
class PasteConverter {
public:
    // The attribute the editor's own HTML puts on its text spans; cleaning keeps it.
    static inline const QString TEXT_MARKER_ATTRIBUTE = QStringLiteral("data-lumora-text");
    static inline const QString SCRIPT_TYPE_ATTRIBUTE = QStringLiteral("data-script-type");

    // The cleaning step, HTML text in and out. On every start tag: drops style, class, color, face,
    // size and bgcolor, and every data-* attribute except SCRIPT_TYPE_ATTRIBUTE and
    // TEXT_MARKER_ATTRIBUTE; every <p> gets data-script-type="action" (replacing any value). Tag and
    // attribute names come out lower-cased, attribute values double-quoted; text, comments and the
    // content of <script>/<style> pass through byte for byte. A tag cut off by the end of the input
    // is dropped, as a browser drops it.
    static QString cleanHtml(const QString& html);

    // Cleans, then converts:
    //  - an element carrying data-script-type (so every <p>) becomes a script-paragraph of that type
    //    (unknown keys kept, an empty value means action), at least one per element; block-level
    //    elements inside it split it into several elements of the same type;
    //  - content outside such elements becomes legacy paragraph blocks: consecutive inline content
    //    forms one, block-level elements (div, h1-h6, li, blockquote, pre, tr, section, ...) and stray
    //    block-level end tags end it; a legacy paragraph holding no text (only line breaks, such as
    //    Chrome's trailing interchange <br>) is dropped;
    //  - <b>/<strong>, <i>/<em>, <u> set the format bits 1, 2, 8 (combined when nested); Google Docs'
    //    <b id="docs-internal-guid-..."> wrapper is not bold. Formatting left open carries on into
    //    the next blocks, as it does in a browser. data-script-type on b/strong/i/em/u is ignored;
    //  - <br> (and </br>) is a linebreak node; a last line break of a block is dropped, as a browser
    //    does not show it; a tab character is a tab node (carrying the format bits) everywhere;
    //    table cells after the first of a row are separated by a tab node;
    //  - white space (space, LF, CR, FF) collapses to one space, and is trimmed at block edges and
    //    around line breaks, except inside <pre> where spaces stay and line ends become linebreak
    //    nodes (the newline directly after <pre> is dropped);
    //  - character references: the common named ones (semicolon required) and decimal/hex numeric
    //    ones; unknown ones stay literal. &nbsp; stays U+00A0 (it is text, not collapsible space);
    //  - comments, <!DOCTYPE>, <?...>, CF_HTML header lines, and the content of head-only and
    //    raw-text elements (style, script, title, textarea, noscript, ...) produce nothing;
    //  - elements nested deeper than 512 levels are not tracked: they still end blocks, but their
    //    data-script-type and end tags are not followed;
    //  - characters the live document reserves (U+0000, U+FFFC, U+FDD0, U+FDD1) are dropped;
    //    U+2028 and U+2029 become linebreak nodes.
    // Runs go through normalizeRuns; blocks have direction null.
    static std::vector<Block> htmlToBlocks(const QString& html);

    // Plain text, one block per line (lines end at \r\n, \n, \r or U+2029), every block a
    // script-paragraph of scriptType with direction null; each tab becomes a tab node, U+2028 a
    // linebreak node. Empty text gives one empty block; a final line end gives a final empty block.
    static std::vector<Block> plainTextToBlocks(const QString& text, const QString& scriptType);

    // The same, with every block shaped like the block at the cursor: a script-paragraph gives
    // script-paragraphs of its type, a legacy paragraph gives legacy paragraphs, and an outline or
    // page break gives action elements (what Enter creates after them). Blocks take like's direction,
    // as every element created after another does.
    static std::vector<Block> plainTextToBlocks(const QString& text, const Block& like);
};

} // namespace lumora
