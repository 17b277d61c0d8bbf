/*
 * Works out the spacing, alignment and width a text block is shown with. styleFor asks spaceAbove
 * for the block itself and spaceBelow for the nearest shown block before it, and keeps only the
 * part of the upper space that the earlier block does not already supply. Both space functions try
 * the fixed values of non-element blocks first and then the table of element looks. Nothing is
 * cached, so changing one block's type can also change the top space of the block after it.
 */
#include "editor/element_styles.h"

#include "common/constants.h"
#include "editor/document_binding.h"
#include "editor/dual_dialogue_rules.h"
#include "editor/text_properties.h"

#include <QTextBlock>

#include <optional>

namespace lumora {

namespace {

constexpr qreal kRem = REM_PX;

struct ElementLook {
    const char* key;
    qreal above;
    qreal below;
    Qt::Alignment alignment;
    qreal maxWidth;
};

// A script type without a row here gets zero space above and below and keeps the BlockStyle
// defaults for alignment and width.
constexpr ElementLook kLooks[] = {
    {"heading", 3 * kRem, 1 * kRem, Qt::AlignLeft, 0},
    {"subheading", 1 * kRem, 1 * kRem, Qt::AlignLeft, 0},
    {"action", 1 * kRem, 1 * kRem, Qt::AlignLeft, 0},
    {"character", 0, 0, Qt::AlignHCenter, 0},
    {"dialogue", 0, 0, Qt::AlignHCenter, DIALOGUE_COLUMN_MAX_REM * kRem},
    {"parenthetical", 0, 0, Qt::AlignHCenter, 0},
    {"transition", 0, 0, Qt::AlignRight, 0},
};

// Null for blocks that are not script paragraphs and for types without a table row, so callers
// must test the result. The pointer refers to the static table and stays valid.
const ElementLook* lookOf(const QTextBlock& block)
{
    if (DocumentBinding::kindOf(block) != Block::Kind::ScriptParagraph)
        return nullptr;
    const QString type = DocumentBinding::scriptTypeOf(block);
    for (const ElementLook& look : kLooks) {
        if (type == QLatin1String(look.key))
            return &look;
    }
    return nullptr;
}

bool isDialogue(const QTextBlock& block)
{
    // Validity is tested first because spaceAbove passes block.previous(), which is invalid for
    // the first block of the document.
    return block.isValid() && DocumentBinding::kindOf(block) == Block::Kind::ScriptParagraph &&
           DocumentBinding::scriptTypeOf(block) == QLatin1String("dialogue");
}

} // namespace

namespace {

// Blocks that are not screenplay elements have fixed spacing; nothing for elements.
std::optional<qreal> nonElementSpace(const QTextBlock& block)
{
    switch (DocumentBinding::kindOf(block)) {
    // This is an optional that holds 0, not an empty one, so the callers stop here instead of
    // going on to the table.
    case Block::Kind::PageBreak: return 0;
    case Block::Kind::Paragraph: return kRem;
    case Block::Kind::Outline: return 0.75 * kRem;
    case Block::Kind::ScriptParagraph: break;
    }
    return std::nullopt;
}

} // namespace

qreal ElementStyles::outlineInset(int level)
{
    switch (level) {
    case 2: return 1.5 * kRem;
    case 3: return 2 * kRem;
    // Level 1 lands here, and so does 0, which intProperty gives when the block carries no level.
    default: return kRem;
    }
}

qreal ElementStyles::spaceAbove(const QTextBlock& block)
{
    if (const auto fixed = nonElementSpace(block))
        return *fixed;
    const ElementLook* look = lookOf(block);
    if (!look)
        return 0;
    // The table gives dialogue no space below and a cue none above, so without this case one
    // speech would run straight into the next speaker's cue.
    if (QLatin1String(look->key) == QLatin1String("character") && isDialogue(block.previous()))
        return kRem;
    return look->above;
}

qreal ElementStyles::spaceBelow(const QTextBlock& block)
{
    if (const auto fixed = nonElementSpace(block))
        return *fixed;
    const ElementLook* look = lookOf(block);
    return look ? look->below : 0;
}

BlockStyle ElementStyles::styleFor(const QTextBlock& block)
{
    BlockStyle style;
    style.lineHeightFactor = EDITOR_LINE_HEIGHT;
    if (DocumentBinding::kindOf(block) == Block::Kind::PageBreak) {
        style.hidden = true;
        return style;
    }
    // Hidden page breaks do not separate blocks visually, so collapse against the last shown block.
    QTextBlock previous = block.previous();
    while (previous.isValid() && DocumentBinding::kindOf(previous) == Block::Kind::PageBreak)
        previous = previous.previous();
    const qreal collapsedWithPrevious = previous.isValid() ? spaceBelow(previous) : 0;
    // A heading after an action gets 3 - 1 = 2 rem here, which with the action's own 1 rem below
    // makes 3 rem, the larger of the two. An action after a heading gets 1 - 1 = 0. The clamp
    // stops a large space below from producing a negative top.
    style.topSpace = std::max<qreal>(0, spaceAbove(block) - collapsedWithPrevious);
    style.bottomSpace = spaceBelow(block);
    if (const ElementLook* look = lookOf(block)) {
        style.alignment = look->alignment;
        style.maxWidth = look->maxWidth;
    }
    // Centred text read from a file ("> THE END <") keeps the alignment the document gives it.
    if (block.blockFormat().stringProperty(TextProperty::BlockAlignment) == QLatin1String("center"))
        style.alignment = Qt::AlignHCenter;
    if (DocumentBinding::kindOf(block) == Block::Kind::ScriptParagraph)
        style.dualColumn = DualDialogueRules::columnOf(block);
    if (DocumentBinding::kindOf(block) == Block::Kind::Outline) {
        // The inset by level comes on top of a base of 1 rem: level 2 gives 1 + 1.5 = 2.5 rem.
        style.leftInset = kRem + outlineInset(block.blockFormat().intProperty(TextProperty::OutlineLevel));
        style.rightInset = kRem;
        style.muted = true;
    }
    return style;
}

} // namespace lumora
