/*
 * Builds scripts from one seeded Lcg and keeps them for the life of the program. screenplay()
 * looks the requested size up in its map and, on a miss, has generateScreenplay() add whole scenes
 * until the count is reached. The text comes from the word tables through pick(), and each draw
 * advances the same generator state. Adding, removing or reordering a draw or a table entry
 * therefore changes the text that follows, and timings no longer compare with earlier runs.
 */
#pragma once

// Generated screenplays for the benchmarks: scenes with headings, actions, cues with extensions and
// dialogue, an outline entry every 25 scenes; deterministic, so every run measures the same script.
// 4,000 blocks are about 120 pages, 10,000 about 300.
#include "editor/document.h"

#include "bench_random.h"

#include <map>

namespace lumora::bench {

namespace screenplay_parts {

inline const char* const kPlaces[] = {"KITCHEN", "PIER", "STAIRWELL", "CAR", "OFFICE", "ROOFTOP", "MARKET", "CAFÉ"};
inline const char* const kPrefixes[] = {"INT.", "EXT.", "INT./EXT."};
inline const char* const kTimes[] = {"DAY", "NIGHT", "DUSK", "LATER", "CONTINUOUS"};
inline const char* const kNames[] = {"ANNA", "MARCUS", "DR. OKAFOR", "LÉA", "THE DRIVER", "JUNE"};
// The suffixes start with a space because they are appended directly to the name.
inline const char* const kExtensions[] = {"", "", "", " (V.O.)", " (CONT'D)", " (O.S.) (CONT'D)"};
inline const char* const kWords[] = {"the", "rain", "keeps", "falling", "on", "a", "window", "she", "never", "opens",
                              "slowly", "door", "light", "quiet", "letter", "across", "table", "he", "waits"};

inline QString sentence(Lcg& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::fromUtf8(random.pick(kWords));
    }
    return text + QLatin1Char('.');
}

inline Document generateScreenplay(int targetBlocks, std::uint64_t seed = 0x5eed)
{
    Lcg random(seed);
    Document document;
    int scene = 0;
    auto element = [&](const char* type, const QString& text) {
        document.blocks.push_back(Block::makeElement(QString::fromUtf8(type), text));
    };
    // The size is checked only between scenes, so the result can pass the target by up to 26
    // blocks: a scene has at most an outline entry, a heading, an action and 8 exchanges of 3
    // blocks.
    while (int(document.blocks.size()) < targetBlocks) {
        // The test sees the old value and the title the new one: scenes 0 and 25 give "Sequence 1"
        // and "Sequence 26".
        if (scene++ % 25 == 0)
            document.blocks.push_back(Block::makeOutline(1 + random.below(3), QStringLiteral("Sequence %1").arg(scene)));
        element("heading", QStringLiteral("%1 %2 - %3")
                               .arg(QString::fromUtf8(random.pick(kPrefixes)), QString::fromUtf8(random.pick(kPlaces)),
                                    QString::fromUtf8(random.pick(kTimes))));
        element("action", sentence(random, 10 + random.below(40)));
        const int exchanges = 3 + random.below(6);
        for (int i = 0; i < exchanges; ++i) {
            element("character", QString::fromUtf8(random.pick(kNames)) + QString::fromUtf8(random.pick(kExtensions)));
            element("dialogue", sentence(random, 4 + random.below(18)));
            if (random.below(5) == 0)
                element("action", sentence(random, 8 + random.below(20)));
        }
    }
    return document;
}

} // namespace screenplay_parts

// The generated screenplay of about that many blocks, built once per size.
inline const Document& screenplay(int blocks)
{
    // Keyed by the requested count, not the resulting one. Map entries do not move, so references
    // handed out earlier stay valid when another size is added.
    static std::map<int, Document> cache;
    auto it = cache.find(blocks);
    if (it == cache.end())
        it = cache.emplace(blocks, screenplay_parts::generateScreenplay(blocks)).first;
    return it->second;
}

} // namespace lumora::bench
