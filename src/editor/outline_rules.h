#pragma once

#include <QString>
#include <QStringView>

#include <vector>

class QTextBlock;
class QTextDocument;

namespace lumora {

class ScreenplayDocument;
struct EditorUpdate;

inline const QString TAG_OUTLINE_TRANSFORM = QStringLiteral("outline-transform");

// Outline markers (act, sequence, beat) inside the script: their "#" prefixes, the rule that the
// structure never skips a level, and the keys and commands that create, change and remove them.
class OutlineRules {
public:
    static constexpr int MAX_LEVEL = 3;

    // "# ", "## " or "### "; empty outside 1..3.
    static QString prefix(int level);
    // The level whose prefix starts the text ("### " is tested first); 0 for none.
    static int prefixLevel(QStringView text);
    // The text without its own level's prefix.
    static QString displayTitle(const QString& text, int level);
    // The text with the prefix of `from` replaced by the prefix of `to`; unchanged when it does not
    // start with the prefix of `from`.
    static QString rewritePrefix(const QString& text, int from, int to);

    // The requested level reduced so that no level is skipped, given the levels of the outline blocks
    // before the block in document order.
    static int normalizedLevel(int requested, const std::vector<int>& levelsBefore);
    // The same, reading the outline blocks before the given block number.
    static int normalizedLevelAt(const QTextDocument& document, int blockNumber, int requested);

    // Registers the key and command handlers and the prefix-typing rule on the document.
    static void install(ScreenplayDocument& document);

    // The actions behind the commands and keys; each returns whether it took the input.
    static bool setLevel(ScreenplayDocument& document, int level);
    static bool removeOutline(ScreenplayDocument& document);
    static bool enter(ScreenplayDocument& document);
    static bool backspace(ScreenplayDocument& document);
    static bool deleteForward(ScreenplayDocument& document);
    // Typing a prefix into an element or into an outline of another level, after an update.
    static bool transformTypedPrefix(ScreenplayDocument& document);
};

} // namespace lumora
