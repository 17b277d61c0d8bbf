// libFuzzer harness for TextCompressor. The first byte picks what the rest is:
//   0: coded text, any units at all (the rest as UTF-16LE);
//   1: coded text folded into the coded range 32..32799, so the decoder gets past its first checks;
//   2: plain text that must survive compress and decompress unchanged.
// Decoding runs under a small bound so that a stream built to expand costs little.
#include "storage/text_compressor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString unitsOf(const uint8_t* data, size_t size, bool foldIntoCodedRange)
{
    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t i = 0; i + 1 < size; i += 2) {
        auto unit = char16_t(data[i] | (data[i + 1] << 8));
        if (foldIntoCodedRange)
            unit = char16_t(32 + unit % 32768);
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 3;
    const QString units = unitsOf(data + 1, size - 1, mode == 1);
    if (mode < 2) {
        const QString decoded = lumora::TextCompressor::decompress(units, qsizetype(1) << 22);
        if (decoded.size() > (qsizetype(1) << 22))
            std::abort();
        return 0;
    }
    const QString coded = lumora::TextCompressor::compress(units);
    for (const QChar unit : coded.chopped(1)) {
        if (unit.unicode() < 32 || unit.unicode() > 32799)
            std::abort();
    }
    if (coded.back() != QLatin1Char(' ') || lumora::TextCompressor::decompress(coded) != units)
        std::abort();
    return 0;
}
