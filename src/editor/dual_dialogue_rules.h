#pragma once

#include <QString>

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
    // Removes the mark from a block the edit just created from a marked one: a new element never
    // starts out paired.
    static void clearMark(QTextBlock block);

    static void install(ScreenplayDocument& document);
};

} // namespace lumora
