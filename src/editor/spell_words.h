#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace lumora {

// A word of a text as the spelling checker sees it: UTF-16 offset and length in that text.
struct SpellWord {
    int start = 0;
    int length = 0;

    friend bool operator==(const SpellWord&, const SpellWord&) = default;
};

namespace spell_words {

// The words of a text: runs of letters (and the marks that combine with them), with an apostrophe
// (' or ’) or a hyphen kept where it joins two letters ("don't", "well-known"). Runs holding a digit
// ("2nd", "R2D2") are not words to check.
QList<SpellWord> split(QStringView text);

// Screenplay shorthand that no dictionary holds and no writer wants flagged: the scene heading
// prefixes and times (INT., EXT., EST., I/E, DAY, NIGHT, CONTINUOUS, ...) and the cue extensions (V.O.,
// O.S., CONT'D, ...). Compared without regard to case.
bool isScreenplayTerm(QStringView word);

// The word as a dictionary compares it: typographic apostrophes as plain ones.
QString normalized(QStringView word);

// The word a name list compares: lower case, without a possessive "'s".
QString nameForm(QStringView word);

// The name words of a character cue ("JOHN (V.O.)" -> "john"; "MARY ANN ^" -> "mary", "ann"), in
// nameForm.
QStringList cueNameWords(QStringView cue);

} // namespace spell_words

} // namespace lumora
