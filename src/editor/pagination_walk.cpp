#include "editor/pagination_walk.h"

#include "editor/print_cells.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace lumora {

namespace {

bool closesQuote(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u')':
    case u']':
    case 0x201D: // right double quotation mark
    case 0x2019: // right single quotation mark
    case 0x00BB: // right-pointing double angle quotation mark
    case 0x300D: // right corner bracket
    case 0x300F: // right white corner bracket
    case 0xFF09: // fullwidth right parenthesis
        return true;
    default: return false;
    }
}

bool endsSentence(QStringView word)
{
    qsizetype end = word.size();
    while (end > 0 && closesQuote(word[end - 1]))
        --end;
    if (end == 0)
        return false;
    const QChar c = word[end - 1];
    return c == u'.' || c == u'!' || c == u'?' || c == QChar(0x2026) || c == QChar(0x3002) // ideographic full stop
           || c == QChar(0xFF01) || c == QChar(0xFF1F);                                        // fullwidth ! and ?
}

// Where a word may be broken without a space: between two characters where the usual line breaking
// rules allow it and one of them is two cells wide (Chinese and Japanese run on without spaces). Latin
// words are never broken, whatever those rules would allow after a hyphen or a slash.
std::vector<qsizetype> wideBreaks(QStringView word)
{
    std::vector<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, word.data(), word.size());
    auto cellsAround = [word](qsizetype at) {
        const qsizetype after = word[at].isHighSurrogate() && at + 1 < word.size() ? 2 : 1;
        const qsizetype before = word[at - 1].isLowSurrogate() && at > 1 && word[at - 2].isHighSurrogate() ? 2 : 1;
        return std::max(printCells(word.sliced(at - before, before)), printCells(word.sliced(at, after)));
    };
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < word.size(); at = finder.toNextBoundary()) {
        if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::BreakOpportunity) && cellsAround(at) == 2)
            breaks.push_back(at);
    }
    return breaks;
}

// The code units of the longest start of `text` that fits in `cells` cells; at least one character.
qsizetype fittingPrefix(QStringView text, qsizetype cells)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const qsizetype width = printCells(text.sliced(i, step));
        if (i > 0 && used + width > cells)
            break;
        used += width;
        i += step;
    }
    return i;
}

// The greedy word wrap, handing what it decides to a sink: `place(word, lineCells)` puts a word on the
// open line, which is then `lineCells` wide; `close(hard)` ends the open line. The sink that keeps lines
// and the one that only counts them share this, so a count is always the wrap's.
template <typename Sink>
class Wrapper {
public:
    Wrapper(QStringView text, int width, int cutAbove, Sink& sink)
        : m_text(text), m_width(std::max(1, width)), m_cutAbove(cutAbove), m_sink(sink)
    {
    }

    void run()
    {
        const char16_t* text = m_text.utf16();
        const qsizetype size = m_text.size();
        qsizetype i = 0;
        while (i < size) {
            const char16_t c = text[i];
            if (c == u'\n' || c == QChar::LineSeparator) {
                closeLine(true);
                ++i;
                continue;
            }
            if (QChar::isSpace(c)) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            bool plain = true; // no character that could be wider than a cell, no surrogate
            while (i < size && !QChar::isSpace(text[i])) {
                plain = plain && text[i] < FIRST_WIDE_CANDIDATE;
                ++i;
            }
            if (plain)
                addPiece(start, i - start, i - start, false);
            else
                addWord(start, i - start);
        }
        closeLine(false, true);
    }

private:
    void addWord(qsizetype start, qsizetype length)
    {
        const QStringView word = m_text.sliced(start, length);
        qsizetype from = 0;
        if (hasWideCells(word)) {
            for (const qsizetype at : wideBreaks(word)) {
                addPiece(start + from, at - from, printCells(word.sliced(from, at - from)), from > 0);
                from = at;
            }
        }
        addPiece(start + from, length - from, printCells(word.sliced(from)), from > 0);
    }

    // A piece of a word: the whole word, or after `glued` the rest of one broken between wide characters.
    void addPiece(qsizetype start, qsizetype length, qsizetype cells, bool glued)
    {
        if (m_cutAbove > 0 && cells > m_cutAbove) {
            while (cells > m_width) {
                const qsizetype cut = fittingPrefix(m_text.sliced(start, length), m_width);
                const qsizetype cutCells = printCells(m_text.sliced(start, cut));
                place(start, cut, cutCells, glued);
                start += cut;
                length -= cut;
                cells -= cutCells;
                glued = true;
            }
        }
        place(start, length, cells, glued);
    }

    void place(qsizetype start, qsizetype length, qsizetype cells, bool glued)
    {
        qsizetype gap = m_words > 0 && !glued ? 1 : 0;
        if (m_words > 0 && m_length + gap + cells > m_width) {
            closeLine(false);
            gap = 0;
        }
        m_length += gap + cells;
        m_sink.place(WordSpan{start, length, m_words > 0 && glued}, m_length);
        ++m_words;
    }

    // A hard end (a line feed) always closes a line, an empty one included; a soft end only a line
    // that holds words, or at the end of the text the blank piece after a line feed.
    void closeLine(bool hard, bool atEnd = false)
    {
        if (!hard && m_words == 0 && !(atEnd && m_afterHardEnd))
            return;
        m_sink.close(hard);
        m_words = 0;
        m_length = 0;
        m_afterHardEnd = hard;
    }

    QStringView m_text;
    int m_width;
    int m_cutAbove;
    Sink& m_sink;
    qsizetype m_length = 0; // cells of the open line
    int m_words = 0;        // on the open line
    bool m_afterHardEnd = false;
};

class LineSink {
public:
    explicit LineSink(QStringView text)
        : m_text(text)
    {
    }

    void place(WordSpan word, qsizetype lineCells)
    {
        m_line.length = lineCells;
        m_line.words.push_back(word);
    }

    void close(bool hard)
    {
        if (!m_line.words.empty()) {
            const WordSpan& last = m_line.words.back();
            m_line.endsSentence = endsSentence(m_text.sliced(last.start, last.length));
        }
        m_line.endsSentence = m_line.endsSentence || hard;
        m_lines.push_back(std::move(m_line));
        m_line = WrappedLine();
    }

    std::vector<WrappedLine> take() { return std::move(m_lines); }

private:
    QStringView m_text;
    std::vector<WrappedLine> m_lines;
    WrappedLine m_line;
};

class CountSink {
public:
    void place(WordSpan, qsizetype lineCells) { m_length = lineCells; }

    void close(bool)
    {
        ++m_count.lines;
        m_count.longest = std::max(m_count.longest, m_length);
        m_length = 0;
    }

    WrapCount count() const
    {
        WrapCount c = m_count;
        c.lines = std::max(1, c.lines);
        return c;
    }

private:
    WrapCount m_count{0, 0};
    qsizetype m_length = 0;
};

} // namespace

std::vector<WrappedLine> wrapPrintedText(QStringView text, int width, int cutAbove)
{
    LineSink sink(text);
    Wrapper(text, width, cutAbove, sink).run();
    std::vector<WrappedLine> lines = sink.take();
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

WrapCount countPrintedLines(QStringView text, int width, int cutAbove)
{
    CountSink sink;
    Wrapper(text, width, cutAbove, sink).run();
    return sink.count();
}

LumoraLines lumoraPrintedLines(QStringView text, int width)
{
    // Most elements are shorter than their line and hold no line break: they are one line whatever
    // their words, and the searches below are far quicker than the wrap's scan.
    const qsizetype size = text.trimmed().size();
    if (size <= width && !text.contains(u'\n') && !text.contains(QChar::LineSeparator)
        && (2 * size <= width || !hasWideCells(text)))
        return {1, 1};
    const WrapCount plain = countPrintedLines(text, width);
    LumoraLines lines{plain.lines, plain.lines};
    if (plain.longest > LUMORA_CHARS_TO_PAPER_EDGE)
        lines.lines = countPrintedLines(text, width, LUMORA_CHARS_TO_PAPER_EDGE).lines;
    return lines;
}

std::optional<std::pair<qsizetype, qsizetype>> missingBrackets(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && text[first].isSpace())
        ++first;
    while (last >= first && text[last].isSpace())
        --last;
    if (first > last || (text[first] == u'(' && text[last] == u')'))
        return std::nullopt;
    if (text[first] == QChar(0xFF08) && text[last] == QChar(0xFF09))
        return std::nullopt; // Chinese and Japanese writers bracket in the fullwidth forms
    return std::make_pair(first, last + 1);
}

QString lineText(QStringView text, const WrappedLine& line)
{
    QString out;
    out.reserve(line.length);
    for (const WordSpan& word : line.words) {
        if (!out.isEmpty() && !word.glued)
            out += QLatin1Char(' ');
        out += text.sliced(word.start, word.length);
    }
    return out;
}

PrintRole printRoleOf(const QString& type)
{
    if (type == QLatin1String("heading") || type == QLatin1String("subheading"))
        return PrintRole::Heading;
    if (type == QLatin1String("action") || type.isEmpty())
        return PrintRole::Action;
    if (type == QLatin1String("character"))
        return PrintRole::Cue;
    if (type == QLatin1String("parenthetical"))
        return PrintRole::Parenthetical;
    if (type == QLatin1String("dialogue"))
        return PrintRole::Dialogue;
    if (type == QLatin1String("transition"))
        return PrintRole::Transition;
    return PrintRole::Other;
}

WalkElement walkElement(PrintRole role, double spacing, const std::vector<WrappedLine>& lines)
{
    WalkElement element;
    element.role = role;
    element.spacing = spacing;
    element.lines = int(lines.size());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsSentence)
            element.sentenceEnds.push_back(int(i) + 1);
    }
    return element;
}

namespace {

constexpr int MIN_LINES_EACH_SIDE = 2;
constexpr int LOOK_AHEAD_DEPTH = 4;

bool splitsAtSentences(PrintRole role)
{
    return role == PrintRole::Action || role == PrintRole::Dialogue;
}

bool isSpeech(PrintRole role)
{
    return role == PrintRole::Parenthetical || role == PrintRole::Dialogue;
}

class IndustryWalk {
public:
    IndustryWalk(const std::vector<const WalkElement*>& elements, const std::vector<bool>& breaks, const PageLayout& layout)
        : m_elements(elements), m_breaks(breaks), m_budget(layout.linesPerPage), m_drawn(std::max(layout.linesDrawn, layout.linesPerPage))
    {
    }

    std::vector<WalkPage> run()
    {
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            placeElement(int(i));
        if (!m_page.pieces.empty())
            m_pages.push_back(std::move(m_page));
        return std::move(m_pages);
    }

private:
    const WalkElement& at(int i) const { return *m_elements[std::size_t(i)]; }
    bool breakBefore(int i) const
    {
        return at(i).breakBefore || (std::size_t(i) < m_breaks.size() && m_breaks[std::size_t(i)]);
    }

    // The smallest split point of element i at or after line `from`, 0 for none.
    int firstSplit(int i, int from) const
    {
        const WalkElement& e = at(i);
        if (!splitsAtSentences(e.role))
            return 0;
        for (int s : e.sentenceEnds) {
            if (s - from >= MIN_LINES_EACH_SIDE && e.lines - s >= MIN_LINES_EACH_SIDE)
                return s;
        }
        return 0;
    }

    // The largest split point of element i taking at most `room` lines from line `from`, 0 for none.
    int lastSplit(int i, int from, int room) const
    {
        const WalkElement& e = at(i);
        if (!splitsAtSentences(e.role))
            return 0;
        int best = 0;
        for (int s : e.sentenceEnds) {
            if (s - from >= MIN_LINES_EACH_SIDE && e.lines - s >= MIN_LINES_EACH_SIDE && s - from <= room)
                best = s;
        }
        return best;
    }

    bool holdsOnToNext(int i) const
    {
        if (std::size_t(i) + 1 >= m_elements.size() || breakBefore(i + 1))
            return false;
        const PrintRole next = at(i + 1).role;
        switch (at(i).role) {
        case PrintRole::Heading: return true;
        case PrintRole::Cue: return isSpeech(next);
        case PrintRole::Parenthetical: return next == PrintRole::Dialogue;
        default: return false;
        }
    }

    // The lines element i needs on the page it starts on, with what it must not be parted from.
    double minStart(int i, int depth = 0) const
    {
        const WalkElement& e = at(i);
        if (const int s = firstSplit(i, 0))
            return s;
        double need = e.lines;
        if (depth < LOOK_AHEAD_DEPTH && holdsOnToNext(i))
            need += at(i + 1).spacing + minStart(i + 1, depth + 1);
        return need;
    }

    void newPage(bool manual = false)
    {
        m_pages.push_back(std::move(m_page));
        m_page = WalkPage();
        m_page.manual = manual;
        m_used = 0;
        m_pendingContd = -1;
    }

    // A page ends inside a speech: "(MORE)" under its last line, the cue again at the top of the next.
    void newPageInSpeech()
    {
        newPageContinuing(m_cue >= 0 && !m_page.pieces.empty() && m_page.pieces.back().element > m_cue);
    }

    void newPageContinuing(bool speech)
    {
        if (speech)
            m_page.pieces.back().more = true;
        newPage();
        if (speech) {
            m_pendingContd = m_cue;
            m_used = 1;
        }
    }

    void place(int i, int from, int count, double spacing)
    {
        m_page.pieces.push_back({i, from, count, false, m_pendingContd});
        m_pendingContd = -1;
        m_used += spacing + count;
    }

    void placeElement(int i)
    {
        const WalkElement& e = at(i);
        if (e.role == PrintRole::Cue)
            m_cue = i;
        else if (!isSpeech(e.role))
            m_cue = -1;
        if (breakBefore(i) && !m_page.pieces.empty()) {
            newPage(true);
            m_cue = e.role == PrintRole::Cue ? i : -1;
        }
        double spacing = m_page.pieces.empty() ? 0 : e.spacing;
        if (!m_page.pieces.empty() && m_used + spacing + minStart(i) > m_budget) {
            if (e.role == PrintRole::Transition && m_used + spacing + e.lines <= m_drawn) {
                place(i, 0, e.lines, spacing);
                return;
            }
            newPageInSpeech();
            spacing = 0;
        }
        int from = 0;
        while (true) {
            const int room = int(m_budget - m_used - spacing);
            const int remaining = e.lines - from;
            if (remaining <= room) {
                place(i, from, remaining, spacing);
                return;
            }
            int split = lastSplit(i, from, room);
            if (split == 0 && from == 0 && !m_page.pieces.empty()) {
                newPageInSpeech(); // move whole rather than split where the rules forbid
                spacing = 0;
                continue;
            }
            if (split == 0)
                split = from + std::max(1, room); // taller than a page: cut where the page ends
            place(i, from, split - from, spacing);
            newPageContinuing(e.role == PrintRole::Dialogue && m_cue >= 0);
            from = split;
            spacing = 0;
        }
    }

    const std::vector<const WalkElement*>& m_elements;
    const std::vector<bool>& m_breaks;
    const double m_budget;
    const double m_drawn;
    std::vector<WalkPage> m_pages;
    WalkPage m_page;
    double m_used = 0;
    int m_cue = -1;          // the cue of the speech being placed
    int m_pendingContd = -1; // the cue to repeat above the next piece
};

} // namespace

std::vector<WalkPage> walkIndustryPages(const std::vector<WalkElement>& elements, const PageLayout& layout)
{
    std::vector<const WalkElement*> pointers;
    pointers.reserve(elements.size());
    for (const WalkElement& e : elements)
        pointers.push_back(&e);
    return IndustryWalk(pointers, {}, layout).run();
}

std::vector<WalkPage> walkIndustryPages(const std::vector<const WalkElement*>& elements,
                                        const std::vector<bool>& breakBefore, const PageLayout& layout)
{
    return IndustryWalk(elements, breakBefore, layout).run();
}

} // namespace lumora
