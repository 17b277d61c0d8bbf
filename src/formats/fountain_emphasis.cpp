#include "formats/fountain_lines.h"
#include "formats/fountain_reader.h"

namespace lumora {

namespace {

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
            if (escapes && c == QLatin1Char('\\') && i + 1 < text.size() && fountain::isEscapable(text[i + 1])) {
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
    // Most lines hold no markup at all and become one run without a copy.
    if (!text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('_')) && !text.contains(QLatin1Char('\\'))) {
        if (text.isEmpty())
            return {};
        return {InlineNode::makeText(text)};
    }
    return EmphasisSplitter(text).runs();
}

} // namespace lumora
