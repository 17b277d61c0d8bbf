#pragma once

#include <QString>

#include <vector>

class QTextBlock;

namespace lumora {

class ScreenplayDocument;

inline const QString TOGGLE_DUAL_DIALOGUE_COMMAND = QStringLiteral("TOGGLE_DUAL_DIALOGUE_COMMAND");

// Marks and unmarks the speech at the cursor as the right-hand half of a dual pair with the speech
// before it. The mark is a property of the cue's block, so undo, copy and paste carry it like the type.
class DualDialogueRules {
public:
    // Why the speech at the cursor cannot be marked, in the interface language; empty when the toggle
    // can run (unmarking always can).
    static QString refusal(const ScreenplayDocument& document);
    // Toggles the mark; false (and no change) where refusal() gives a reason.
    static bool toggle(ScreenplayDocument& document);
    // The cue of the speech holding the block; an invalid block when it is not in a speech.
    static QTextBlock cueOf(const QTextBlock& block);
    // Whether the cue's speech is shown as the right half of a pair: it carries the mark, a speech
    // stands right before it, and that speech is no right half itself.
    static bool isRightHalfCue(const QTextBlock& cue);
    // Which half of a pair shows the block: 1 left, 2 right, 0 none.
    static int columnOf(const QTextBlock& block);
    // The blocks whose place on screen an edit of [first, last] can change through a pair: from the
    // cue of the speech before the edit's to the end of the speech after it.
    static std::vector<QTextBlock> speechesAround(const QTextBlock& first, const QTextBlock& last);
    // Removes the mark from a block the edit just created from a marked one: a new element never
    // starts out paired.
    static void clearMark(QTextBlock block);

    static void install(ScreenplayDocument& document);
};

} // namespace lumora
