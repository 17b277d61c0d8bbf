/*
 * Applies the pairing rules to live text blocks, walking neighbours instead of building slots.
 * cueOf and afterSpeech find the edges of a speech, and isRightHalfCue decides pairing from the
 * marks alone, so columnOf and refusal hold no state that could go stale. toggle asks refusal
 * first, then changes one property in the cue's block format.
 */
#include "editor/dual_dialogue_rules.h"

#include "editor/document_binding.h"
#include "editor/dual_dialogue.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"
#include "kit/i18n.h"

#include <QTextBlock>
#include <QTextCursor>

namespace lumora {

namespace {

SpeechRole roleOf(const QTextBlock& block)
{
    // An invalid block has role None, which is what ends the walks at either edge of the document.
    if (!block.isValid() || DocumentBinding::kindOf(block) != Block::Kind::ScriptParagraph)
        return SpeechRole::None;
    return speechRoleOf(DocumentBinding::scriptTypeOf(block));
}

bool isMarkedCue(const QTextBlock& block)
{
    return roleOf(block) == SpeechRole::Cue && DocumentBinding::isDualCue(block);
}

// The first block after the speech whose cue is given.
QTextBlock afterSpeech(const QTextBlock& cue)
{
    QTextBlock b = cue.next();
    while (b.isValid() && roleOf(b) == SpeechRole::Line)
        b = b.next();
    return b;
}

QString reason(const char* key)
{
    return i18n::text(QStringLiteral("dualDialogue"), QString::fromLatin1(key));
}

} // namespace

QTextBlock DualDialogueRules::cueOf(const QTextBlock& block)
{
    for (QTextBlock b = block; b.isValid(); b = b.previous()) {
        const SpeechRole role = roleOf(b);
        if (role == SpeechRole::Cue)
            return b;
        if (role != SpeechRole::Line)
            break;
    }
    return {};
}

bool DualDialogueRules::isRightHalfCue(const QTextBlock& cue)
{
    // A chain of marked speeches alternates: every other one pairs with the one before it.
    int marked = 0;
    // Counts back through marked cues that have a speech before them; an odd count means right
    // half. For A unmarked and B, C, D marked, B counts 1, C 2 and D 3, so the pairs are A-B and
    // C-D, as in findDualPairs.
    QTextBlock c = cue;
    while (isMarkedCue(c)) {
        const QTextBlock previous = cueOf(c.previous());
        if (!previous.isValid())
            break;
        ++marked;
        c = previous;
    }
    return marked % 2 == 1;
}

int DualDialogueRules::columnOf(const QTextBlock& block)
{
    const QTextBlock cue = cueOf(block);
    if (!cue.isValid())
        return 0;
    if (isRightHalfCue(cue))
        return 2;
    // The block after the speech may be no cue at all or invalid; isRightHalfCue then counts zero
    // marks and the answer is 0.
    return isRightHalfCue(afterSpeech(cue)) ? 1 : 0;
}

std::vector<QTextBlock> DualDialogueRules::speechesAround(const QTextBlock& first, const QTextBlock& last)
{
    if (!first.isValid() || !last.isValid())
        return {};
    // An edit outside any speech starts at its own first block, but a speech ending right before
    // it is still taken in.
    QTextBlock from = cueOf(first).isValid() ? cueOf(first) : first;
    if (const QTextBlock before = cueOf(from.previous()); before.isValid())
        from = before;
    QTextBlock to = last;
    QTextBlock next = last.next();
    const auto takeLines = [&] {
        while (roleOf(next) == SpeechRole::Line) {
            to = next;
            next = next.next();
        }
    };
    // Finishes the speech the edit ends in, so that `next` stands on the following cue, if there
    // is one, before the test below.
    takeLines();
    if (roleOf(next) == SpeechRole::Cue) {
        to = next;
        next = next.next();
        takeLines();
    }
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = from; b.isValid(); b = b.next()) {
        blocks.push_back(b);
        if (b == to)
            break;
    }
    return blocks;
}

QString DualDialogueRules::refusal(const ScreenplayDocument& document)
{
    const QTextBlock cue = cueOf(document.blockAtCursor());
    if (!cue.isValid())
        return reason("notInSpeech");
    // Tested before the other reasons so that a mark can be removed even when no speech precedes
    // it any more.
    if (isMarkedCue(cue))
        return {};
    const QTextBlock left = cueOf(cue.previous());
    if (!left.isValid())
        return reason("noPreviousSpeech");
    if (isRightHalfCue(left))
        return reason("previousPaired");
    // With A, B and a marked C, B is C's left half. Marking B would pair it with A and leave C
    // unpaired.
    if (isMarkedCue(afterSpeech(cue)))
        return reason("alreadyLeftHalf");
    return {};
}

bool DualDialogueRules::toggle(ScreenplayDocument& document)
{
    if (!refusal(document).isEmpty())
        return false;
    const QTextBlock cue = cueOf(document.blockAtCursor());
    const bool marked = isMarkedCue(cue);
    document.update({}, [&](QTextCursor&) {
        QTextCursor onCue(cue);
        // setBlockFormat replaces the whole format, so the change starts from a copy of the
        // current one to keep the cue's other properties.
        QTextBlockFormat f = cue.blockFormat();
        if (marked)
            f.clearProperty(TextProperty::DualDialogue);
        else
            f.setProperty(TextProperty::DualDialogue, true);
        onCue.setBlockFormat(f);
    });
    return true;
}

void DualDialogueRules::clearMark(QTextBlock block)
{
    // Leaves without touching the format when there is no mark, so calling it on any block is
    // harmless.
    if (!block.isValid() || !DocumentBinding::isDualCue(block))
        return;
    QTextBlockFormat f = block.blockFormat();
    f.clearProperty(TextProperty::DualDialogue);
    QTextCursor(block).setBlockFormat(f);
}

void DualDialogueRules::install(ScreenplayDocument& document)
{
    // The handler keeps this pointer, so the document must still exist whenever the command is
    // dispatched. A refused toggle returns false, which reports the command as not taken.
    ScreenplayDocument* doc = &document;
    document.commands().add(TOGGLE_DUAL_DIALOGUE_COMMAND, CommandPriority::Editor,
                            [doc](const CommandPayload&) { return toggle(*doc); });
}

} // namespace lumora
