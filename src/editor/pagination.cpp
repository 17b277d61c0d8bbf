#include "editor/pagination.h"

#include "editor/page_model.h"
#include "editor/text_properties.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <array>

namespace lumora {

namespace {

// Counts lines over text fed in pieces, so a block's runs need not be joined first. Trimming follows
// QString::trimmed (QChar::isSpace), lengths are UTF-16 code units. Line breaks are found with indexOf
// and only the ends of each line are scanned for spaces, since this runs over every block per keystroke.
class LineCounter {
public:
    explicit LineCounter(int charsPerLine)
        : m_charsPerLine(charsPerLine > 0 ? charsPerLine : 1)
    {
    }

    void feed(QStringView text, QChar lineBreak)
    {
        while (!text.isEmpty()) {
            const qsizetype at = text.indexOf(lineBreak);
            if (at < 0) {
                feedLine(text);
                return;
            }
            feedLine(text.first(at));
            endLine();
            text = text.sliced(at + 1);
        }
    }

    void endLine()
    {
        m_any = true;
        if (m_first < 0)
            m_lines += 1;
        else
            m_lines += int((m_last - m_first + 1 + m_charsPerLine - 1) / m_charsPerLine);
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
    // A piece of the current line, holding no line break.
    void feedLine(QStringView piece)
    {
        const qsizetype n = piece.size();
        if (n == 0)
            return;
        m_any = true;
        qsizetype last = n - 1;
        while (last >= 0 && piece[last].isSpace())
            --last;
        if (last >= 0) {
            if (m_first < 0) {
                qsizetype first = 0;
                while (piece[first].isSpace())
                    ++first;
                m_first = m_position + first;
            }
            m_last = m_position + last;
        }
        m_position += n;
    }

    qsizetype m_charsPerLine;
    qsizetype m_position = 0; // length of the current line so far
    qsizetype m_first = -1;   // first and last non-space positions in the current line
    qsizetype m_last = -1;
    int m_lines = 0;
    bool m_any = false;
};

// The three page model values of a type, looked up once per element.
struct TypeMetrics {
    int charsPerLine;
    double spacing;
    int keepTogether;
};

TypeMetrics metricsOf(const QString& type)
{
    return {CHARS_PER_LINE.value(type), ELEMENT_LINE_HEIGHTS.value(type), KEEP_TOGETHER.value(type)};
}

// Documents use a handful of types over and over; remembering the last few spares the table scans.
class MetricsCache {
public:
    const TypeMetrics& of(const QString& type)
    {
        for (const Slot& slot : m_slots) {
            if (slot.used && slot.type == type)
                return slot.metrics;
        }
        Slot& slot = m_slots[m_next];
        m_next = (m_next + 1) % m_slots.size();
        slot = {type, metricsOf(type), true};
        return slot.metrics;
    }

private:
    struct Slot {
        QString type;
        TypeMetrics metrics{};
        bool used = false;
    };
    std::array<Slot, 8> m_slots;
    std::size_t m_next = 0;
};

PaginationEntry entryOf(int blockIndex, const TypeMetrics& metrics, int lineCount)
{
    PaginationEntry e;
    e.blockIndex = blockIndex;
    e.height = metrics.spacing + lineCount;
    e.keepTogether = metrics.keepTogether;
    return e;
}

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

namespace {

int lineCount(const Block& block, int charsPerLine)
{
    LineCounter counter(charsPerLine);
    for (const InlineNode& child : block.children) {
        if (child.kind == InlineNode::Kind::LineBreak)
            counter.endLine();
        else
            counter.feed(child.text, u'\n');
    }
    return counter.finish();
}

} // namespace

int elementLineCount(const Block& block)
{
    return lineCount(block, CHARS_PER_LINE.value(block.scriptType));
}

namespace {

// The walks take their entries through `at(i)`, null for a position that counts for nothing, and the
// block of each through `blockOf(i)`: a list of entries and the cache's per-block values are walked in
// place, with nothing copied.
// `emit` takes each page start and returns false to end the walk there.
template <typename At, typename BlockOf, typename Emit>
void walkLumora(std::size_t count, At at, BlockOf blockOf, const LumoraWalkState& from, Emit emit)
{
    int page = from.page;
    double lines = from.lines;
    bool manual = false;
    for (std::size_t i = from.block; i < count; ++i) {
        const PaginationEntry* entry = at(i);
        if (!entry)
            continue;
        if (entry->kind == PaginationEntry::Kind::Break) {
            ++page;
            lines = 0;
            manual = true;
            continue;
        }
        if (manual) {
            manual = false;
            if (!emit(PageStart{blockOf(i), page, true}))
                return;
        }
        // The next keepTogether entries; breaks among them count towards it but add nothing.
        double needed = entry->height;
        int window = std::max(0, entry->keepTogether);
        for (std::size_t j = i + 1; j < count && window > 0; ++j) {
            if (const PaginationEntry* next = at(j)) {
                --window;
                if (next->kind == PaginationEntry::Kind::Element)
                    needed += next->height;
            }
        }
        if (lines + needed > LINES_PER_PAGE && lines > 0) {
            ++page;
            lines = entry->height;
            if (!emit(PageStart{blockOf(i), page, false}))
                return;
        } else {
            lines += entry->height;
        }
    }
}

template <typename At, typename BlockOf>
std::vector<PageStart> walkLumora(std::size_t count, At at, BlockOf blockOf)
{
    std::vector<PageStart> starts;
    walkLumora(count, at, blockOf, LumoraWalkState{}, [&](const PageStart& s) {
        starts.push_back(s);
        return true;
    });
    return starts;
}

template <typename At, typename BlockOf>
std::vector<PageStart> walkIndustry(std::size_t count, At at, BlockOf blockOf, const PageLayout& layout)
{
    std::vector<const WalkElement*> elements;
    std::vector<bool> breaks;
    std::vector<int> blocks;
    elements.reserve(count);
    breaks.reserve(count);
    blocks.reserve(count);
    bool breakPending = false;
    for (std::size_t i = 0; i < count; ++i) {
        const PaginationEntry* entry = at(i);
        if (!entry)
            continue;
        if (entry->kind == PaginationEntry::Kind::Break) {
            breakPending = true;
            continue;
        }
        elements.push_back(&entry->printed);
        breaks.push_back(breakPending);
        breakPending = false;
        blocks.push_back(blockOf(i));
    }
    const std::vector<WalkPage> pages = walkIndustryPages(elements, breaks, layout);
    std::vector<PageStart> starts;
    starts.reserve(pages.size());
    for (std::size_t i = 1; i < pages.size(); ++i) {
        const WalkPiece& first = pages[i].pieces.front();
        starts.push_back({blocks[std::size_t(first.element)], int(i) + 1, pages[i].manual, first.firstLine});
    }
    return starts;
}

template <typename At, typename BlockOf>
std::vector<PageStart> walk(std::size_t count, At at, BlockOf blockOf, PageLayoutStyle style, const PageLayout& layout)
{
    return style == PageLayoutStyle::Industry ? walkIndustry(count, at, blockOf, layout) : walkLumora(count, at, blockOf);
}

} // namespace

std::vector<PageStart> paginateEntries(const std::vector<PaginationEntry>& entries)
{
    return walkLumora(
        entries.size(), [&](std::size_t i) { return &entries[i]; }, [&](std::size_t i) { return entries[i].blockIndex; });
}

std::vector<PageStart> paginateEntries(const std::vector<PaginationEntry>& entries, PageLayoutStyle style,
                                       const PageLayout& layout)
{
    return walk(
        entries.size(), [&](std::size_t i) { return &entries[i]; }, [&](std::size_t i) { return entries[i].blockIndex; },
        style, layout);
}

void resumeLumoraWalk(const std::vector<std::optional<PaginationEntry>>& blocks, const LumoraWalkState& from,
                      const std::function<bool(const PageStart&)>& emit)
{
    walkLumora(
        blocks.size(), [&](std::size_t i) { return blocks[i] ? &*blocks[i] : nullptr; }, [](std::size_t i) { return int(i); },
        from, emit);
}

std::vector<PageStart> paginateBlocks(const std::vector<std::optional<PaginationEntry>>& blocks, PageLayoutStyle style,
                                      const PageLayout& layout)
{
    return walk(
        blocks.size(), [&](std::size_t i) { return blocks[i] ? &*blocks[i] : nullptr; }, [](std::size_t i) { return int(i); },
        style, layout);
}

std::vector<PageStart> paginate(const std::vector<Block>& blocks)
{
    std::vector<PaginationEntry> entries;
    entries.reserve(blocks.size());
    MetricsCache metrics;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        if (block.kind == Block::Kind::PageBreak) {
            entries.push_back(PaginationEntry::pageBreak(int(i)));
        } else if (block.kind == Block::Kind::ScriptParagraph) {
            const TypeMetrics& m = metrics.of(block.scriptType);
            entries.push_back(entryOf(int(i), m, lineCount(block, m.charsPerLine)));
        }
    }
    return paginateEntries(entries);
}

std::vector<PageStart> paginate(const Document& document)
{
    return paginate(document.blocks);
}

std::vector<PaginationEntry> paginationEntries(const QTextDocument& document)
{
    std::vector<PaginationEntry> entries;
    entries.reserve(std::size_t(document.blockCount()));
    // The block text is the live text with line breaks as U+2028; reading it directly spares building
    // the runs that DocumentBinding::readBlock would.
    MetricsCache metrics;
    // Blocks of one element type share one block format in the document's format collection: what a
    // format means for the count is read once per format index, not once per block.
    struct FormatInfo {
        bool known = false;
        Block::Kind kind = Block::Kind::Paragraph;
        TypeMetrics metrics{};
    };
    std::vector<FormatInfo> formats;
    // QTextBlock::text() looks its block up in the fragment tree; one copy of the raw text sliced by
    // block lengths (each block followed by its separator) keeps the pass linear.
    const QString raw = document.toRawText();
    const QStringView rawView(raw);
    qsizetype offset = 0;
    int index = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++index) {
        const qsizetype length = block.length();
        const qsizetype start = offset;
        offset += length;
        const int formatIndex = std::max(0, block.blockFormatIndex());
        if (std::size_t(formatIndex) >= formats.size())
            formats.resize(std::size_t(formatIndex) + 1);
        FormatInfo& info = formats[std::size_t(formatIndex)];
        if (!info.known) {
            // The same properties DocumentBinding::kindOf and scriptTypeOf read.
            const QTextBlockFormat format = block.blockFormat();
            info.known = true;
            info.kind = static_cast<Block::Kind>(format.intProperty(TextProperty::BlockKind));
            if (info.kind == Block::Kind::ScriptParagraph)
                info.metrics = metrics.of(format.stringProperty(TextProperty::ScriptType));
        }
        const Block::Kind kind = info.kind;
        if (kind == Block::Kind::PageBreak) {
            entries.push_back(PaginationEntry::pageBreak(index));
        } else if (kind == Block::Kind::ScriptParagraph) {
            const TypeMetrics& m = info.metrics;
            LineCounter counter(m.charsPerLine);
            if (length >= 1 && start + length <= rawView.size())
                counter.feed(rawView.sliced(start, length - 1), QChar::LineSeparator);
            else
                counter.feed(block.text(), QChar::LineSeparator);
            entries.push_back(entryOf(index, m, counter.finish()));
        }
    }
    return entries;
}

namespace {

// The entry of a live block: a break, nothing, or what `measure` makes of an element's type.
template <typename Measure>
std::optional<PaginationEntry> liveEntry(const QTextBlock& block, Measure measure)
{
    const QTextBlockFormat format = block.blockFormat();
    const auto kind = static_cast<Block::Kind>(format.intProperty(TextProperty::BlockKind));
    if (kind == Block::Kind::PageBreak)
        return PaginationEntry::pageBreak(block.blockNumber());
    if (kind != Block::Kind::ScriptParagraph)
        return std::nullopt;
    return measure(format.stringProperty(TextProperty::ScriptType));
}

} // namespace

std::optional<PaginationEntry> paginationEntry(const QTextBlock& block)
{
    return liveEntry(block, [&](const QString& type) {
        const TypeMetrics m = metricsOf(type);
        LineCounter counter(m.charsPerLine);
        counter.feed(block.text(), QChar::LineSeparator);
        return entryOf(block.blockNumber(), m, counter.finish());
    });
}

std::vector<PageStart> paginate(const QTextDocument& document)
{
    return paginateEntries(paginationEntries(document));
}

namespace {

// The element as the industry layout prints it: the text as shown (brackets around a parenthetical;
// capitals change no length) wrapped in its column.
WalkElement printedElement(const QString& type, QString text, const PageLayout& layout)
{
    const ElementPrintRow& row = layout.row(type.isEmpty() ? QStringLiteral("action") : type);
    if (type == QLatin1String("parenthetical")) {
        if (const auto brackets = missingBrackets(text)) {
            text.insert(brackets->second, QLatin1Char(')'));
            text.insert(brackets->first, QLatin1Char('('));
        }
    }
    return walkElement(printRoleOf(type), row.spacing, wrapPrintedText(text, row.charsPerLine, row.charsPerLine));
}

PaginationEntry industryEntry(int blockIndex, const QString& type, const QString& text, const PageLayout& layout)
{
    PaginationEntry e;
    e.blockIndex = blockIndex;
    e.printed = printedElement(type, text, layout);
    e.height = e.printed.spacing + e.printed.lines;
    return e;
}

QString printedText(const Block& block)
{
    QString text;
    for (const InlineNode& child : block.children) {
        switch (child.kind) {
        case InlineNode::Kind::Text:
        case InlineNode::Kind::Comment: text += child.text; break;
        case InlineNode::Kind::LineBreak: text += QLatin1Char('\n'); break;
        case InlineNode::Kind::Tab: text += QLatin1Char(' '); break;
        }
    }
    return text;
}

} // namespace

std::optional<PaginationEntry> industryPaginationEntry(const QTextBlock& block, const PageLayout& layout)
{
    return liveEntry(block, [&](const QString& type) { return industryEntry(block.blockNumber(), type, block.text(), layout); });
}

std::vector<PageStart> paginate(const std::vector<Block>& blocks, const PageLayoutOptions& options)
{
    if (options.style != PageLayoutStyle::Industry)
        return paginate(blocks);
    const PageLayout layout = pageLayoutFor(options);
    std::vector<PaginationEntry> entries;
    entries.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        if (block.kind == Block::Kind::PageBreak)
            entries.push_back(PaginationEntry::pageBreak(int(i)));
        else if (block.kind == Block::Kind::ScriptParagraph)
            entries.push_back(industryEntry(int(i), block.scriptType, printedText(block), layout));
    }
    return paginateEntries(entries, options.style, layout);
}

std::vector<PageStart> paginate(const QTextDocument& document, const PageLayoutOptions& options)
{
    if (options.style != PageLayoutStyle::Industry)
        return paginate(document);
    const PageLayout layout = pageLayoutFor(options);
    std::vector<PaginationEntry> entries;
    entries.reserve(std::size_t(document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (std::optional<PaginationEntry> entry = industryPaginationEntry(block, layout))
            entries.push_back(std::move(*entry));
    }
    return paginateEntries(entries, options.style, layout);
}

} // namespace lumora
