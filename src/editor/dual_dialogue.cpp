/*
 * Reduces each block to a slot of role and mark, then works on slot indexes alone. No speech is
 * stored as such: its cue is found by walking back over Line slots and its end by walking forward
 * over them. findDualPairs joins both walks, starting from each marked cue.
 */
#include "editor/dual_dialogue.h"

namespace lumora {

SpeechRole speechRoleOf(const QString& scriptType)
{
    if (scriptType == QLatin1String("character"))
        return SpeechRole::Cue;
    if (scriptType == QLatin1String("dialogue") || scriptType == QLatin1String("parenthetical"))
        return SpeechRole::Line;
    return SpeechRole::None;
}

SpeechSlot speechSlotOf(const Block& block)
{
    if (block.kind != Block::Kind::ScriptParagraph)
        return {};
    const SpeechRole role = speechRoleOf(block.scriptType);
    // A mark on anything but a cue is dropped here, so later code can test `marked` without
    // checking the role.
    return {role, role == SpeechRole::Cue && block.dualDialogue};
}

std::optional<int> cueOfSpeech(const std::vector<SpeechSlot>& slots, int index)
{
    // The bounds test also covers a bad start: -1 or slots.size() yields nothing.
    for (int i = index; i >= 0 && i < int(slots.size()); --i) {
        if (slots[std::size_t(i)].role == SpeechRole::Cue)
            return i;
        if (slots[std::size_t(i)].role != SpeechRole::Line)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> previousSpeechCue(const std::vector<SpeechSlot>& slots, int cue)
{
    return cue > 0 ? cueOfSpeech(slots, cue - 1) : std::nullopt;
}

int speechEnd(const std::vector<SpeechSlot>& slots, int cue)
{
    int end = cue + 1;
    while (end < int(slots.size()) && slots[std::size_t(end)].role == SpeechRole::Line)
        ++end;
    return end;
}

std::vector<DualPair> findDualPairs(const std::vector<SpeechSlot>& slots)
{
    std::vector<DualPair> pairs;
    for (int i = 0; i < int(slots.size()); ++i) {
        if (!slots[std::size_t(i)].marked)
            continue;
        // With four adjacent cues 0 to 3, the last three marked, cue 1 gives {0, 1, 2}, cue 2 is
        // skipped because its left is 1, and cue 3 gives {2, 3, 4}.
        const std::optional<int> left = previousSpeechCue(slots, i);
        // A left half that is itself a right half would make three speakers share two columns.
        if (!left || (!pairs.empty() && pairs.back().rightCue == *left))
            continue;
        pairs.push_back({*left, i, speechEnd(slots, i)});
    }
    return pairs;
}

std::vector<DualPair> findDualPairs(const std::vector<Block>& blocks)
{
    std::vector<SpeechSlot> slots;
    slots.reserve(blocks.size());
    for (const Block& block : blocks)
        slots.push_back(speechSlotOf(block));
    return findDualPairs(slots);
}

} // namespace lumora
