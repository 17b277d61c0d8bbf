#pragma once

#include "editor/document.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// Dual dialogue: a speech (a cue with the parentheticals and dialogue lines after it) whose cue carries
// the mark is printed beside the speech before it. The mark lives on the right-hand cue only; the
// left half is found, never stored.

// What pairing needs of one top-level block.
enum class SpeechRole { None, Cue, Line };

struct SpeechSlot {
    SpeechRole role = SpeechRole::None;
    bool marked = false; // a cue with the dual-dialogue mark

    bool operator==(const SpeechSlot&) const = default;
};

SpeechRole speechRoleOf(const QString& scriptType);
SpeechSlot speechSlotOf(const Block& block);

// Blocks [leftCue, rightCue) are the left half, [rightCue, end) the right half.
struct DualPair {
    int leftCue = 0;
    int rightCue = 0;
    int end = 0;

    bool operator==(const DualPair&) const = default;
};

// Every pair the marks make, in order. A mark counts only where a speech stands right before its cue
// and that speech is not itself the right half of a pair; any other mark is kept but ignored.
std::vector<DualPair> findDualPairs(const std::vector<SpeechSlot>& slots);
std::vector<DualPair> findDualPairs(const std::vector<Block>& blocks);

// The cue of the speech holding block `index`; nothing when the block is not part of a speech.
std::optional<int> cueOfSpeech(const std::vector<SpeechSlot>& slots, int index);
// The cue of the speech right before the cue at `cue`; nothing when no speech stands there.
std::optional<int> previousSpeechCue(const std::vector<SpeechSlot>& slots, int cue);
// One past the last line of the speech whose cue is at `cue`.
int speechEnd(const std::vector<SpeechSlot>& slots, int cue);

} // namespace lumora
