#pragma once

#include <QStringView>

namespace lumora {

// The width of printed text in cells of the monospaced script face. East Asian wide and fullwidth
// characters (ideographs, kana, hangul, fullwidth forms and punctuation) print two cells wide, every
// other character one; a surrogate pair is one character.

int printCells(char32_t character);
qsizetype printCells(QStringView text);

// The first character that cannot be wider than a cell; the quick test for Latin, Greek and Cyrillic.
inline constexpr char32_t FIRST_WIDE_CANDIDATE = 0x1100;

// Whether `text` holds a character two cells wide.
bool hasWideCells(QStringView text);

} // namespace lumora
