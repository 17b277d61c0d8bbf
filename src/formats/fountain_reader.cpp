#include "formats/fountain_reader.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace lumora {

namespace {

// Lines a title page may start on: "Title:", "Credit:" and the like only count near the top.
constexpr qsizetype TITLE_PAGE_LINES = 20;

const QString HEADING = QStringLiteral("heading");
const QString ACTION = QStringLiteral("action");
const QString CHARACTER = QStringLiteral("character");
const QString DIALOGUE = QStringLiteral("dialogue");
const QString PARENTHETICAL = QStringLiteral("parenthetical");
const QString TRANSITION = QStringLiteral("transition");

// ---------------------------------------------------------------------------------------------
// Splitting into lines

// A "\r" before "\n" needs no handling: it goes with the rest of the line's white space. Only a
// text without any "\n" (a classic Mac file) is split at "\r", so that it is not read as one line.
std::vector<QStringView> splitLines(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    const QChar separator = !text.contains(QLatin1Char('\n')) && text.contains(QLatin1Char('\r'))
        ? QLatin1Char('\r')
        : QLatin1Char('\n');
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(separator, start);
        if (end < 0) {
            lines.push_back(text.mid(start));
            return lines;
        }
        lines.push_back(text.mid(start, end - start));
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// One-line tests

bool isEmphasisOrSpace(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_') || c.isSpace();
}

// Leading and trailing runs of "*", "_" and white space removed.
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

bool isSceneHeading(QStringView trimmed, QStringView bare)
{
    if (trimmed.size() > 1 && trimmed.startsWith(QLatin1Char('.')))
        return true;
    static const std::array<QLatin1String, 6> prefixes = {
        QLatin1String("INT"), QLatin1String("EXT"),     QLatin1String("EST"),
        QLatin1String("INT./EXT"), QLatin1String("INT/EXT"), QLatin1String("I/E"),
    };
    // Upper-casing never makes a text shorter, so the first nine characters cover the longest prefix
    // and the character after it. Most lines are ASCII there and need no upper-cased copy.
    const QStringView start = bare.left(9);
    const bool ascii = std::all_of(start.begin(), start.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString upper = ascii ? QString() : start.toString().toUpper();
    const QStringView head = ascii ? start : QStringView(upper);
    for (QLatin1String prefix : prefixes) {
        if (head.size() > prefix.size() && head.startsWith(prefix, Qt::CaseInsensitive)) {
            const QChar next = head[prefix.size()];
            if (next == QLatin1Char('.') || next.isSpace())
                return true;
        }
    }
    return false;
}

bool isTransition(QStringView trimmed, QStringView bare)
{
    if (trimmed.size() > 1 && trimmed.startsWith(QLatin1Char('>')))
        return true;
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

// "Title:", "Draft date:": letters and white space, then a colon.
bool isKeyLine(QStringView trimmed)
{
    qsizetype i = 0;
    while (i < trimmed.size()) {
        const QChar c = trimmed[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (!letter && !c.isSpace())
            break;
        ++i;
    }
    return i > 0 && i < trimmed.size() && trimmed[i] == QLatin1Char(':');
}

// Contains "[[" or "/*" anywhere; one pass, as this runs on every line.
bool isNoteOrBoneyard(QStringView trimmed)
{
    for (qsizetype i = 1; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if ((c == QLatin1Char('[') && trimmed[i - 1] == QLatin1Char('['))
            || (c == QLatin1Char('*') && trimmed[i - 1] == QLatin1Char('/')))
            return true;
    }
    return false;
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
    qsizetype open = bare.size() - 2;
    while (open >= 0 && isExtensionCharacter(bare[open]))
        --open;
    if (open < 0 || open == bare.size() - 2 || bare[open] != QLatin1Char('('))
        return bare;
    return bare.left(open).trimmed();
}

// The character test without the conditions on the next line.
bool looksLikeCue(QStringView trimmed, QStringView bare)
{
    if (trimmed.endsWith(QLatin1Char('.')))
        return false;
    const QStringView name = cueName(bare);
    return !name.isEmpty() && !name.contains(QLatin1Char(':')) && equalsOwnUpperCase(name);
}

// ---------------------------------------------------------------------------------------------
// Line classification

struct Line {
    QStringView trimmed;
    bool blank = false;
    bool keyLine = false;
    bool note = false;
    bool heading = false;
    bool centered = false;
    bool transition = false;
    bool parenthetical = false;
    bool forcedCue = false; // "@NAME"
    bool atSign = false;    // starts with "@", forced or not
    bool cueShape = false;  // capitals: a cue when a suitable line follows
};

Line classify(QStringView raw)
{
    Line line;
    line.trimmed = raw.trimmed();
    const QStringView t = line.trimmed;
    line.blank = t.isEmpty();
    if (line.blank)
        return line;
    const QStringView bare = stripped(t);
    line.keyLine = isKeyLine(t);
    line.note = isNoteOrBoneyard(t);
    line.heading = isSceneHeading(t, bare);
    line.centered = isCentered(t);
    line.transition = isTransition(t, bare);
    line.parenthetical = isParenthetical(t);
    line.atSign = t.startsWith(QLatin1Char('@'));
    line.forcedCue = line.atSign && t.size() > 1;
    line.cueShape = !line.atSign && !line.heading && looksLikeCue(t, bare);
    return line;
}

QStringView withoutLeading(QStringView text, QChar marker)
{
    return text.startsWith(marker) ? text.mid(1).trimmed() : text;
}

class FountainWalk {
public:
    explicit FountainWalk(QStringView text)
    {
        const std::vector<QStringView> raw = splitLines(text);
        m_lines.reserve(raw.size());
        for (QStringView line : raw)
            m_lines.push_back(classify(line));
    }

    Document run()
    {
        std::size_t i = 0;
        while (i < m_lines.size())
            i = step(i);
        return std::move(m_document);
    }

private:
    bool isCue(std::size_t i) const
    {
        const Line& line = m_lines[i];
        if (line.atSign)
            return line.forcedCue;
        if (!line.cueShape || i + 1 >= m_lines.size())
            return false;
        const Line& next = m_lines[i + 1];
        return !next.blank && !next.heading;
    }

    // Reads the line at i (and any lines that belong to it); returns the index of the next line to read.
    std::size_t step(std::size_t i)
    {
        const Line& line = m_lines[i];
        if (line.blank)
            return i + 1;
        if (line.keyLine && i < std::size_t(TITLE_PAGE_LINES))
            return titlePageBlock(i);
        if (line.note)
            return i + 1;
        if (line.heading)
            addElement(HEADING, withoutLeading(line.trimmed, QLatin1Char('.')));
        else if (line.centered)
            addElement(ACTION, line.trimmed.mid(1, line.trimmed.size() - 2).trimmed());
        else if (line.transition)
            addElement(TRANSITION, withoutLeading(line.trimmed, QLatin1Char('>')));
        else if (isCue(i))
            return dialogueBlock(i);
        else
            addElement(ACTION, line.trimmed);
        return i + 1;
    }

    std::size_t titlePageBlock(std::size_t i)
    {
        addElement(ACTION, m_lines[i].trimmed);
        std::size_t j = i + 1;
        for (; j < m_lines.size(); ++j) {
            const Line& line = m_lines[j];
            if (line.blank || line.keyLine || line.heading)
                break;
            addElement(ACTION, line.trimmed);
        }
        return j;
    }

    std::size_t dialogueBlock(std::size_t i)
    {
        addElement(CHARACTER, withoutLeading(m_lines[i].trimmed, QLatin1Char('@')));
        std::size_t j = i + 1;
        for (; j < m_lines.size(); ++j) {
            const Line& line = m_lines[j];
            if (line.blank || line.heading || isCue(j))
                break;
            addElement(line.parenthetical ? PARENTHETICAL : DIALOGUE, line.trimmed);
        }
        return j;
    }

    void addElement(const QString& type, QStringView text)
    {
        Block block = Block::makeElement(type);
        block.children = fountainEmphasisRuns(text.toString());
        m_document.blocks.push_back(std::move(block));
    }

    std::vector<Line> m_lines;
    Document m_document;
};

// ---------------------------------------------------------------------------------------------
// Emphasis

// The element text with escaping backslashes removed, and for each character whether it is a marker
// ("*" or "_" not escaped). next*[i] is the first marker at or after i (size() when there is none).
class EmphasisSplitter {
public:
    explicit EmphasisSplitter(const QString& text)
    {
        const bool escapes = text.contains(QLatin1Char('\\'));
        if (escapes)
            m_chars.reserve(text.size());
        else
            m_chars = text;
        m_marker.reserve(std::size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const bool markerChar = c == QLatin1Char('*') || c == QLatin1Char('_');
            if (escapes && c == QLatin1Char('\\') && i + 1 < text.size()
                && (text[i + 1] == QLatin1Char('*') || text[i + 1] == QLatin1Char('_'))) {
                m_chars += text[++i];
                m_marker.push_back(0);
                continue;
            }
            if (escapes)
                m_chars += c;
            m_marker.push_back(markerChar ? char(c.toLatin1()) : 0);
        }
        const qsizetype n = m_chars.size();
        m_nextStar.assign(std::size_t(n + 1), n);
        m_nextUnderscore.assign(std::size_t(n + 1), n);
        for (qsizetype i = n - 1; i >= 0; --i) {
            m_nextStar[std::size_t(i)] = isStar(i) ? i : m_nextStar[std::size_t(i + 1)];
            m_nextUnderscore[std::size_t(i)] = isUnderscore(i) ? i : m_nextUnderscore[std::size_t(i + 1)];
        }
    }

    std::vector<InlineNode> runs()
    {
        split(0, m_chars.size(), 0);
        normalizeRuns(m_runs);
        return std::move(m_runs);
    }

private:
    struct Match {
        qsizetype innerBegin = 0;
        qsizetype innerEnd = 0;
        qsizetype end = 0; // just past the closing marker
        int format = 0;
    };

    bool isStar(qsizetype i) const { return m_marker[std::size_t(i)] == '*'; }
    bool isUnderscore(qsizetype i) const { return m_marker[std::size_t(i)] == '_'; }

    bool stars(qsizetype at, qsizetype count, qsizetype end) const
    {
        if (at + count > end)
            return false;
        for (qsizetype k = 0; k < count; ++k) {
            if (!isStar(at + k))
                return false;
        }
        return true;
    }

    // "***x***", "**x**" or "*x*" opening at p: x runs to the next star, which must open the closer.
    bool starMatch(qsizetype p, qsizetype width, qsizetype end, Match& match) const
    {
        if (!stars(p, width, end))
            return false;
        const qsizetype inner = p + width;
        if (inner >= end)
            return false;
        const qsizetype close = m_nextStar[std::size_t(inner)];
        if (close == inner || !stars(close, width, end))
            return false;
        const int format = width == 3 ? int(FormatBold | FormatItalic) : width == 2 ? int(FormatBold) : int(FormatItalic);
        match = {inner, close, close + width, format};
        return true;
    }

    bool underscoreMatch(qsizetype p, qsizetype end, Match& match) const
    {
        const qsizetype inner = p + 1;
        if (inner >= end)
            return false;
        const qsizetype close = m_nextUnderscore[std::size_t(inner)];
        if (close == inner || close >= end)
            return false;
        match = {inner, close, close + 1, FormatUnderline};
        return true;
    }

    bool matchAt(qsizetype p, qsizetype end, Match& match) const
    {
        if (isStar(p))
            return starMatch(p, 3, end, match) || starMatch(p, 2, end, match) || starMatch(p, 1, end, match);
        return isUnderscore(p) && underscoreMatch(p, end, match);
    }

    // The inner text of a match never holds its own marker character, so the recursion is at most a
    // few levels deep; the text after a match is handled by the loop.
    void split(qsizetype begin, qsizetype end, int format)
    {
        qsizetype runStart = begin;
        qsizetype p = begin;
        while (p < end) {
            Match match;
            if (!matchAt(p, end, match)) {
                ++p;
                continue;
            }
            addRun(runStart, p, format);
            split(match.innerBegin, match.innerEnd, format | match.format);
            runStart = p = match.end;
        }
        addRun(runStart, end, format);
    }

    void addRun(qsizetype begin, qsizetype end, int format)
    {
        if (end > begin)
            m_runs.push_back(InlineNode::makeText(m_chars.mid(begin, end - begin), format));
    }

    QString m_chars;
    std::vector<char> m_marker;
    std::vector<qsizetype> m_nextStar;
    std::vector<qsizetype> m_nextUnderscore;
    std::vector<InlineNode> m_runs;
};

} // namespace

std::vector<InlineNode> fountainEmphasisRuns(const QString& text)
{
    if (!text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('_'))) {
        if (text.isEmpty())
            return {};
        return {InlineNode::makeText(text)};
    }
    return EmphasisSplitter(text).runs();
}

Document readFountainDocument(const QString& text)
{
    return FountainWalk(text).run();
}

QString parseFountainText(const QString& text)
{
    return serializeDocument(readFountainDocument(text));
}

} // namespace lumora
