/*
 * Measures text by walking its UTF-16 units as code points and asking ICU for the East Asian width
 * of each candidate. The text functions share one walk, whose visitor returns false to stop it.
 */
#include "editor/print_cells.h"

#include <unicode/uchar.h>

namespace lumora {

int printCells(char32_t character)
{
    if (character < FIRST_WIDE_CANDIDATE)
        return 1;
    const int width = u_getIntPropertyValue(UChar32(character), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

namespace {

template <typename Visit> void forEachCodePoint(QStringView text, Visit&& visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        // The bounds check must precede text[i + 1]; a surrogate without its partner is visited
        // alone.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!visit(c))
            return;
    }
}

} // namespace

qsizetype printCells(QStringView text)
{
    qsizetype cells = 0;
    forEachCodePoint(text, [&cells](char32_t c) {
        cells += printCells(c);
        return true;
    });
    return cells;
}

bool hasWideCells(QStringView text)
{
    bool wide = false;
    forEachCodePoint(text, [&wide](char32_t c) {
        // Stopping at the first wide character keeps a later narrow one from resetting the flag.
        wide = printCells(c) == 2;
        return !wide;
    });
    return wide;
}

} // namespace lumora
