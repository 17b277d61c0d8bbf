#pragma once

#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

namespace lumora {

class ScreenplayDocument;

// Bold, italic and underline as the format-text command applies them (payload value: the format bit).
// On a stretch of text the first selected run decides: if it has the bit, the whole stretch loses it,
// otherwise the whole stretch gets it; with a bare cursor the bit is switched for the next typed text.
class TextFormatting {
public:
    // Registers the format-text handler once; later calls for the same document do nothing.
    static void install(ScreenplayDocument& document);
    static void toggle(ScreenplayDocument& document, int bit);

    // The stored format bits of the character at `position` seen from a cursor there: the one before
    // it, or the one after it at the start of a block (what typed text would take).
    static int bitsAt(const QTextDocument& document, int position);
    // The bits of the first real character (not a block end) in [from, to); bitsAt(from) when none.
    static int firstRunBits(const QTextDocument& document, int from, int to);
    // A run's character format with its format bits replaced, the shown emphasis following them.
    static QTextCharFormat withBits(QTextCharFormat format, int bits);
};

} // namespace lumora
