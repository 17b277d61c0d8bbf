/*
 * Cuts text into the words to be checked and brings words into the forms in which they are
 * compared. The split works by UTF-16 offsets, so its results point into the text it was given.
 * Cue names go through the same split and then through nameForm, which builds on normalized, as
 * does the lookup of screenplay terms.
 */
#include "editor/spell_words.h"

#include <QSet>

namespace lumora::spell_words {

namespace {

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == QChar(0x2019);
}

bool isHyphen(QChar c)
{
    return c == u'-' || c == QChar(0x2010) || c == QChar(0x2011);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

const QSet<QString>& screenplayTerms()
{
    // Entries are lower case with a plain apostrophe, the form the lookup produces. Single letters
    // are needed because split cuts "V.O." at the full stops into "V" and "O".
    static const QSet<QString> terms = {
        // scene heading prefixes and times
        QStringLiteral("int"), QStringLiteral("ext"), QStringLiteral("est"), QStringLiteral("i"), QStringLiteral("e"),
        QStringLiteral("day"), QStringLiteral("night"), QStringLiteral("continuous"), QStringLiteral("cont"),
        QStringLiteral("later"), QStringLiteral("moments"), QStringLiteral("same"), QStringLiteral("dawn"),
        QStringLiteral("dusk"), QStringLiteral("morning"), QStringLiteral("afternoon"), QStringLiteral("evening"),
        QStringLiteral("intercut"), QStringLiteral("flashback"),
        // cue extensions and shorthand of the action lines
        QStringLiteral("v"), QStringLiteral("o"), QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("vo"),
        QStringLiteral("os"), QStringLiteral("oc"), QStringLiteral("cont'd"), QStringLiteral("contd"),
        QStringLiteral("pov"), QStringLiteral("mos"), QStringLiteral("sfx"), QStringLiteral("vfx"),
        QStringLiteral("ecu"), QStringLiteral("cu"), QStringLiteral("ots"),
    };
    return terms;
}

} // namespace

QList<SpellWord> split(QStringView text)
{
    QList<SpellWord> words;
    const auto n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool digit = false;
        while (i < n) {
            const QChar c = text[i];
            if (isWordChar(c)) {
                digit = digit || c.isDigit();
                // A joiner needs a letter on both sides: "don't" stays whole, while "dogs'" ends
                // before the apostrophe. Looking back one place is within range, since the run
                // began with a word character.
                ++i;
            } else if ((isApostrophe(c) || isHyphen(c)) && i + 1 < n && text[i + 1].isLetter() &&
                       text[i - 1].isLetter()) {
                ++i;
            } else {
                break;
            }
        }
        // One digit drops the whole run, so "R2D2" yields nothing instead of its letters.
        if (!digit)
            words.append({int(start), int(i - start)});
    }
    return words;
}

QString normalized(QStringView word)
{
    QString w = word.toString();
    w.replace(QChar(0x2019), u'\'');
    return w;
}

bool isScreenplayTerm(QStringView word)
{
    return screenplayTerms().contains(normalized(word).toLower());
}

QString nameForm(QStringView word)
{
    // The apostrophe is made plain first, so "John’s" also loses its ending and becomes "john".
    QString w = normalized(word).toLower();
    if (w.endsWith(QLatin1String("'s")))
        w.chop(2);
    return w;
}

QStringList cueNameWords(QStringView cue)
{
    // The extension in brackets and the dual dialogue caret are not part of the name.
    qsizetype end = cue.indexOf(u'(');
    // Without a bracket the whole cue is the name. The caret needs no step of its own, as split
    // passes over it.
    QStringView name = end < 0 ? cue : cue.left(end);
    QStringList out;
    for (const SpellWord& w : split(name))
        out << nameForm(name.mid(w.start, w.length));
    return out;
}

} // namespace lumora::spell_words
