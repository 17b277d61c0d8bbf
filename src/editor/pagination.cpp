#include "editor/pagination.h"

#include "editor/document_binding.h"
#include "editor/page_model.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace lumora {

namespace {

// Counts lines over text fed in pieces, so a block's runs need not be joined first. Trimming follows
// QString::trimmed (QChar::isSpace), lengths are UTF-16 code units.
class LineCounter {
public:
    explicit LineCounter(int charsPerLine)
        : m_charsPerLine(charsPerLine > 0 ? charsPerLine : 1)
    {
    }

    void feed(QStringView text, QChar lineBreak)
    {
        for (const QChar c : text) {
            if (c == lineBreak) {
                endLine();
                continue;
            }
            m_any = true;
            if (!c.isSpace()) {
                if (m_first < 0)
                    m_first = m_position;
                m_last = m_position;
            }
            ++m_position;
        }
    }

    void endLine()
    {
        m_any = true;
        if (m_first < 0) {
            m_lines += 1;
        } else {
            const qsizetype length = m_last - m_first + 1;
            m_lines += int((length + m_charsPerLine - 1) / m_charsPerLine);
        }
        m_first = m_last = -1;
        m_position = 0;
    }

    int finish()
    {
        if (!m_any)
            return 1;
        endLine();
        return m_lines < 1 ? 1 : m_lines;
    }

private:
    qsizetype m_charsPerLine;
    qsizetype m_position = 0;
    qsizetype m_first = -1;
    qsizetype m_last = -1;
    int m_lines = 0;
    bool m_any = false;
};

} // namespace

PaginationEntry PaginationEntry::element(int blockIndex, const QString& type, int lineCount)
{
    PaginationEntry e;
    e.kind = Kind::Element;
    e.blockIndex = blockIndex;
    e.height = ELEMENT_LINE_HEIGHTS.value(type) + lineCount;
    e.keepTogether = KEEP_TOGETHER.value(type);
    return e;
}

PaginationEntry PaginationEntry::pageBreak(int blockIndex)
{
    PaginationEntry e;
    e.kind = Kind::Break;
    e.blockIndex = blockIndex;
    return e;
}

int elementLineCount(const QString& type, QStringView text)
{
    LineCounter counter(CHARS_PER_LINE.value(type));
    counter.feed(text, u'\n');
    return counter.finish();
}

double elementHeight(const QString& type, QStringView text)
{
    return ELEMENT_LINE_HEIGHTS.value(type) + elementLineCount(type, text);
}

int elementLineCount(const Block& block)
{
    LineCounter counter(CHARS_PER_LINE.value(block.scriptType));
    for (const InlineNode& child : block.children) {
        if (child.kind == InlineNode::Kind::LineBreak)
            counter.endLine();
        else
            counter.feed(child.text, u'\n');
    }
    return counter.finish();
}

std::vector<PageStart> paginateEntries(const std::vector<PaginationEntry>& entries)
{
    std::vector<PageStart> starts;
    int page = 1;
    double lines = 0;
    bool manual = false;
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PaginationEntry& entry = entries[i];
        if (entry.kind == PaginationEntry::Kind::Break) {
            ++page;
            lines = 0;
            manual = true;
            continue;
        }
        if (manual) {
            starts.push_back({entry.blockIndex, page, true});
            manual = false;
        }
        double needed = entry.height;
        const std::size_t windowEnd = std::min(count, i + 1 + std::size_t(std::max(0, entry.keepTogether)));
        for (std::size_t j = i + 1; j < windowEnd; ++j) {
            if (entries[j].kind == PaginationEntry::Kind::Element)
                needed += entries[j].height;
        }
        if (lines + needed > LINES_PER_PAGE && lines > 0) {
            ++page;
            starts.push_back({entry.blockIndex, page, false});
            lines = entry.height;
        } else {
            lines += entry.height;
        }
    }
    return starts;
}

std::vector<PageStart> paginate(const std::vector<Block>& blocks)
{
    std::vector<PaginationEntry> entries;
    entries.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        if (block.kind == Block::Kind::PageBreak)
            entries.push_back(PaginationEntry::pageBreak(int(i)));
        else if (block.kind == Block::Kind::ScriptParagraph)
            entries.push_back(PaginationEntry::element(int(i), block.scriptType, elementLineCount(block)));
    }
    return paginateEntries(entries);
}

std::vector<PageStart> paginate(const Document& document)
{
    return paginate(document.blocks);
}

std::vector<PageStart> paginate(const QTextDocument& document)
{
    std::vector<PaginationEntry> entries;
    entries.reserve(std::size_t(document.blockCount()));
    // The block text is the live text with line breaks as U+2028; reading it directly spares building
    // the runs that DocumentBinding::readBlock would.
    int index = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++index) {
        const Block::Kind kind = DocumentBinding::kindOf(block);
        if (kind == Block::Kind::PageBreak) {
            entries.push_back(PaginationEntry::pageBreak(index));
        } else if (kind == Block::Kind::ScriptParagraph) {
            const QString type = DocumentBinding::scriptTypeOf(block);
            LineCounter counter(CHARS_PER_LINE.value(type));
            counter.feed(block.text(), QChar::LineSeparator);
            entries.push_back(PaginationEntry::element(index, type, counter.finish()));
        }
    }
    return paginateEntries(entries);
}

} // namespace lumora
