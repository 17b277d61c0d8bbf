#pragma once

#include <QString>

namespace lumora {

// Dictionary coder whose output is itself a text: every unit carries 15 payload bits (32..32799) and
// the stream ends with one space. Stored scripts and backup files hold this exact stream, so any
// change to the bit layout breaks every file already written.
//
// Both directions are stateless and thread-safe, and run in time linear in their input and output.
class TextCompressor {
public:
    // Codes the UTF-16 units of text; characters outside the basic plane pass through as their two
    // surrogate units. Never empty: the empty text codes to one unit and the space.
    static QString compress(const QString& text);

    // The original text, or an empty string when coded is empty, is not a valid stream (a unit outside
    // 32..32799 where bits are read, a reference to an undefined code, input that ends before the end
    // token) or would decode to more than maxLength units. Units after the end token are ignored.
    // Never throws.
    static QString decompress(const QString& coded);
    static QString decompress(const QString& coded, qsizetype maxLength);

    // The default bound on a decoded text, 2^30 units (2 GiB). A stream can expand with the square of
    // its length, so without a bound a few hundred kilobytes of crafted input could demand any amount
    // of memory; the bound lies beyond any backup the program can still handle as one JSON text.
    static constexpr qsizetype maxDecodedLength() { return qsizetype(1) << 30; }
};

} // namespace lumora
