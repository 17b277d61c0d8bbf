/*
 * Decides what a single Fountain line could be, from its characters alone. The tests keep no state
 * and several overlap, so the caller sets their order and checks the neighbouring lines where a
 * rule depends on them. Most work on views into the caller's text and make an upper-cased copy
 * only where the comparison needs one. Emphasis markers around a line are ignored by the heading
 * prefix, transition and cue tests.
 */
#include "formats/fountain_lines.h"

#include <algorithm>
#include <array>

namespace lumora::fountain {

namespace {

bool isEmphasisOrSpace(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_') || c.isSpace();
}

// Characters without case pass, so digits and punctuation count as capitals. An ASCII text is
// settled by the loop without a copy.
bool equalsOwnUpperCase(QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            return false;
    }
    // Full case mapping ("ß" becomes "SS") needs the whole string, not one character at a time.
    return ascii || text == text.toString().toUpper();
}

bool isExtensionCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('.') || c.isSpace();
}

// The name part of a cue: one trailing group such as "(V.O.)" or "(O.S.)" removed.
QStringView cueName(QStringView bare)
{
    if (!bare.endsWith(QLatin1Char(')')))
        return bare;
    // Walks back from before the closing bracket to the opening one. In "ANNA (V.O.)" it goes from
    // index 9 to the bracket at 5, leaving "ANNA".
    qsizetype open = bare.size() - 2;
    while (open >= 0 && isExtensionCharacter(bare[open]))
        --open;
    // An empty "()" or a group with other characters stays in the name. "ANNA (quietly)" therefore
    // keeps its small letters and fails the capitals test in hasCueShape.
    if (open < 0 || open == bare.size() - 2 || bare[open] != QLatin1Char('('))
        return bare;
    return bare.left(open).trimmed();
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

// The result points into the same characters as the argument and must not outlive them. A line of
// nothing but markers gives an empty view.
QStringView stripped(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isEmphasisOrSpace(text[begin]))
        ++begin;
    while (end > begin && isEmphasisOrSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isHeadingByPrefix(QStringView trimmed)
{
    static const std::array<QLatin1String, 6> prefixes = {
        QLatin1String("INT"), QLatin1String("EXT"),     QLatin1String("EST"),
        QLatin1String("INT./EXT"), QLatin1String("INT/EXT"), QLatin1String("I/E"),
    };
    // Upper-casing never makes a text shorter, so the first nine characters cover the longest prefix
    // and the character after it. Most lines are ASCII there and need no upper-cased copy.
    const QStringView start = stripped(trimmed).left(9);
    const bool ascii = std::all_of(start.begin(), start.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString upper = ascii ? QString() : start.toString().toUpper();
    const QStringView head = ascii ? start : QStringView(upper);
    for (QLatin1String prefix : prefixes) {
        // The strict size test guarantees a character after the prefix to look at: "INT" alone is
        // no heading, nor is "INTERIOR", whose next character is "E".
        if (head.size() > prefix.size() && head.startsWith(prefix, Qt::CaseInsensitive)) {
            const QChar next = head[prefix.size()];
            if (next == QLatin1Char('.') || next.isSpace())
                return true;
        }
    }
    return false;
}

bool isForcedHeading(QStringView trimmed)
{
    if (!trimmed.startsWith(QLatin1Char('.')))
        return false;
    qsizetype i = 1;
    while (i < trimmed.size() && (trimmed[i] == QLatin1Char('*') || trimmed[i] == QLatin1Char('_')))
        ++i;
    return i < trimmed.size() && trimmed[i].isLetterOrNumber();
}

bool isSceneHeading(QStringView trimmed)
{
    return isForcedHeading(trimmed) || isHeadingByPrefix(trimmed);
}

// Centred lines open with ">" as well and have to be ruled out here; a lone ">" is neither.
bool isForcedTransition(QStringView trimmed)
{
    return trimmed.size() > 1 && trimmed.startsWith(QLatin1Char('>')) && !isCentered(trimmed);
}

bool endsLikeTransition(QStringView trimmed)
{
    const QStringView bare = stripped(trimmed);
    // The colon test comes first, so lines without a final colon cost no upper-cased copy.
    if (!bare.endsWith(QLatin1Char(':')))
        return false;
    const QString upper = bare.toString().toUpper();
    return upper.size() > 3 && upper.endsWith(QLatin1String("TO:"));
}

bool isCentered(QStringView trimmed)
{
    return trimmed.size() > 2 && trimmed.startsWith(QLatin1Char('>')) && trimmed.endsWith(QLatin1Char('<'));
}

bool isParenthetical(QStringView trimmed)
{
    return trimmed.startsWith(QLatin1Char('(')) && trimmed.endsWith(QLatin1Char(')'));
}

bool isPageBreak(QStringView trimmed)
{
    return trimmed.size() >= 3 && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c == QLatin1Char('='); });
}

// "=" alone passes. "==" is neither a synopsis nor a page break, and "===" is left to isPageBreak.
bool isSynopsis(QStringView trimmed)
{
    return trimmed.startsWith(QLatin1Char('=')) && !(trimmed.size() > 1 && trimmed[1] == QLatin1Char('='));
}

// The count has no upper limit: "#####" gives 5, and the reader caps the level at 3 itself.
int sectionDepth(QStringView trimmed)
{
    int depth = 0;
    while (depth < trimmed.size() && trimmed[depth] == QLatin1Char('#'))
        ++depth;
    return depth;
}

bool hasCueShape(QStringView trimmed)
{
    // The full stop is checked on the whole line, before markers and the trailing group are
    // removed; "ANNA (V.O.)" passes because it ends in a bracket.
    if (trimmed.endsWith(QLatin1Char('.')))
        return false;
    const QStringView name = cueName(stripped(trimmed));
    return !name.isEmpty() && !name.contains(QLatin1Char(':')) && equalsOwnUpperCase(name);
}

// "Draft date: 1 May" gives "draft date" and "1 May"; "Act 2: x" fails at the digit. Both outputs
// may be null and stay untouched on failure. The value is a view into the line and may be empty,
// as when it follows on later lines.
bool splitKeyLine(QStringView trimmed, QString* key, QStringView* value)
{
    qsizetype i = 0;
    while (i < trimmed.size() && (isAsciiLetter(trimmed[i]) || trimmed[i].isSpace()))
        ++i;
    if (i == 0 || i >= trimmed.size() || trimmed[i] != QLatin1Char(':'))
        return false;
    if (key)
        *key = trimmed.left(i).trimmed().toString().toLower();
    if (value)
        *value = trimmed.mid(i + 1).trimmed();
    return true;
}

// Compares exactly, so the key must come lower-cased, as splitKeyLine returns it. "notes" and
// "revision" open a title page although the reader stores no field for them.
bool isTitlePageKey(const QString& lowerKey)
{
    static const std::array<QLatin1String, 12> keys = {
        QLatin1String("title"),      QLatin1String("credit"),    QLatin1String("author"),
        QLatin1String("authors"),    QLatin1String("source"),    QLatin1String("notes"),
        QLatin1String("draft date"), QLatin1String("draftdate"), QLatin1String("date"),
        QLatin1String("contact"),    QLatin1String("copyright"), QLatin1String("revision"),
    };
    return std::find(keys.begin(), keys.end(), lowerKey) != keys.end();
}

// The backslash is in the set itself, so two in a row read as one plain backslash.
bool isEscapable(QChar c)
{
    static const QLatin1String chars("\\*_@#!$~`+=.><[/");
    return c.unicode() < 0x80 && QLatin1String(chars).contains(c);
}

} // namespace lumora::fountain
