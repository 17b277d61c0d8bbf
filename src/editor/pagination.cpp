#include "editor/pagination.h"

#include "editor/page_model.h"
#include "editor/text_properties.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <array>

namespace lumora {

namespace {

// The Lumora row of a type, looked up once per element. An element without a type prints as action.
struct TypeMetrics {
    int charsPerLine;
    double spacing;
    int keepTogether;
    bool parenthetical;
    SpeechRole role;
    int dualChars; // in a dual-dialogue column
};

TypeMetrics metricsOf(const QString& type)
{
    const ElementPrintRow& row = LUMORA_PAGE_LAYOUT.row(type.isEmpty() ? QStringLiteral("action") : type);
    return {row.charsPerLine, row.spacing, row.keepTogether, type == QLatin1String("parenthetical"),
            speechRoleOf(type), dualColumnRow(type).charsPerLine};
}

// The text as the editor shows it, for counting: a bare parenthetical gets its brackets.
template <typename Count>
auto withBrackets(bool parenthetical, QStringView text, Count count)
{
    if (parenthetical) {
        if (const auto brackets = missingBrackets(text)) {
            QString shown = text.toString();
            shown.insert(brackets->second, QLatin1Char(')'));
            shown.insert(brackets->first, QLatin1Char('('));
            return count(QStringView(shown));
        }
    }
    return count(text);
}

int dualLinesOf(int chars, bool parenthetical, QStringView text)
{
    return withBrackets(parenthetical, text, [chars](QStringView t) { return countPrintedLines(t, chars, chars).lines; });
}

void setSpeech(PaginationEntry& e, const TypeMetrics& metrics, QStringView text)
{
    e.speech.role = metrics.role;
    if (metrics.role != SpeechRole::None)
        e.dualLines = dualLinesOf(metrics.dualChars, metrics.parenthetical, text);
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

// The lines of an element's text as printed. Capitals change no length; the brackets the editor
// shows around a bare parenthetical do, so only then is a copy made.
LumoraLines printedLines(const TypeMetrics& metrics, QStringView text)
{
    const int chars = metrics.charsPerLine;
    return withBrackets(metrics.parenthetical, text, [chars](QStringView t) { return lumoraPrintedLines(t, chars); });
}

PaginationEntry entryOf(int blockIndex, const TypeMetrics& metrics, QStringView text)
{
    const LumoraLines lines = printedLines(metrics, text);
    PaginationEntry e;
    e.blockIndex = blockIndex;
    e.spacing = metrics.spacing;
    e.lines = lines.lines;
    e.lookAheadLines = lines.lookAheadLines;
    e.height = metrics.spacing + lines.lines;
    e.keepTogether = metrics.keepTogether;
    setSpeech(e, metrics, text);
    return e;
}

// The printed text of a stored block: text and comment runs, a line break as a line feed, a tab as
// the white space it stands for.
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

// A stored element's entry; most hold one plain run, counted in place.
PaginationEntry storedEntryOf(int blockIndex, const TypeMetrics& metrics, const Block& block)
{
    if (block.children.empty())
        return entryOf(blockIndex, metrics, QStringView());
    if (block.children.size() == 1 && block.children.front().kind == InlineNode::Kind::Text)
        return entryOf(blockIndex, metrics, block.children.front().text);
    return entryOf(blockIndex, metrics, printedText(block));
}

PaginationEntry storedEntry(int blockIndex, const TypeMetrics& metrics, const Block& block)
{
    PaginationEntry e = storedEntryOf(blockIndex, metrics, block);
    e.speech.marked = e.speech.role == SpeechRole::Cue && block.dualDialogue;
    return e;
}

} // namespace

PaginationEntry PaginationEntry::element(int blockIndex, const QString& type, int lineCount)
{
    const TypeMetrics metrics = metricsOf(type);
    PaginationEntry e;
    e.kind = Kind::Element;
    e.blockIndex = blockIndex;
    e.spacing = metrics.spacing;
    e.lines = e.lookAheadLines = lineCount;
    e.height = metrics.spacing + lineCount;
    e.keepTogether = metrics.keepTogether;
    return e;
}

PaginationEntry PaginationEntry::lumoraElement(int blockIndex, const QString& type, QStringView text)
{
    return entryOf(blockIndex, metricsOf(type), text);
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
    return printedLines(metricsOf(type), text).lines;
}

double elementHeight(const QString& type, QStringView text)
{
    const TypeMetrics metrics = metricsOf(type);
    return metrics.spacing + printedLines(metrics, text).lines;
}

int elementLineCount(const Block& block)
{
    return storedEntry(0, metricsOf(block.scriptType), block).lines;
}

LumoraWalkState LumoraWalkState::after(const PageStart& start, const PaginationEntry& entry)
{
    const double onPage = entry.lines - start.firstLine;
    return {std::size_t(start.blockIndex) + 1, start.pageNumber, start.firstLine == 0 ? entry.height : onPage, onPage,
            std::size_t(start.blockIndex)};
}

namespace {

// The walks take their entries through `at(i)`, null for a position that counts for nothing, and the
// block of each through `blockOf(i)`: a list of entries and the cache's per-block values are walked in
// place, with nothing copied.
// `emit` takes each page start and returns false to end the walk there.
// The Lumora walk; see paginateEntries.
template <typename At, typename BlockOf, typename Emit>
class LumoraWalk {
public:
    LumoraWalk(std::size_t count, At at, BlockOf blockOf, Emit emit)
        : m_count(count), m_at(at), m_blockOf(blockOf), m_emit(emit)
    {
    }

    void run(const LumoraWalkState& from)
    {
        m_page = from.page;
        m_lines = from.lines;
        m_drawn = from.drawn;
        m_pageFirst = from.pageFirst;
        std::size_t i = from.block;
        while (i < m_count) {
            const PaginationEntry* entry = m_at(i);
            if (!entry) {
                ++i;
                continue;
            }
            if (entry->kind == PaginationEntry::Kind::Break) {
                openPage(Opened::Manual);
                ++i;
                continue;
            }
            if (m_lines > 0 && m_lines + needed(i) > LINES_PER_PAGE)
                openPage(Opened::Automatic);
            if (m_lines == 0) {
                if (!placeAtTop(i))
                    return;
            } else if (m_drawn + entry->spacing + entry->lines > LUMORA_PAGE_LAYOUT.linesDrawn) {
                i = carryBackStart(i);
                openPage(Opened::Automatic);
                continue;
            } else {
                m_lines += entry->height;
                m_drawn += entry->spacing + entry->lines;
            }
            ++i;
        }
    }

private:
    enum class Opened { No, Automatic, Manual };

    void openPage(Opened how)
    {
        ++m_page;
        m_lines = m_drawn = 0;
        m_opened = how;
    }

    // The element's height and what it keeps with it: the next keepTogether entries, breaks among
    // them counting towards it but adding nothing.
    double needed(std::size_t i) const
    {
        const PaginationEntry& entry = *m_at(i);
        double needed = entry.height;
        int window = std::max(0, entry.keepTogether);
        for (std::size_t j = i + 1; j < m_count && window > 0; ++j) {
            if (const PaginationEntry* next = m_at(j)) {
                --window;
                if (next->kind == PaginationEntry::Kind::Element)
                    needed += next->spacing + next->lookAheadLines;
            }
        }
        return needed;
    }

    // The first of the elements just before i on this page that keep i with them; the page's first
    // element always stays, so every page holds something and the walk moves on.
    std::size_t carryBackStart(std::size_t i) const
    {
        std::size_t from = i;
        int distance = 0;
        for (std::size_t j = i; j-- > m_pageFirst + 1;) {
            const PaginationEntry* entry = m_at(j);
            if (!entry)
                continue;
            ++distance;
            if (entry->keepTogether < distance)
                break;
            from = j;
        }
        return from;
    }

    bool emit(std::size_t i, bool manual, int firstLine)
    {
        return m_emit(PageStart{m_blockOf(i), m_page, manual, firstLine});
    }

    bool placeAtTop(std::size_t i)
    {
        const PaginationEntry& entry = *m_at(i);
        if (m_opened != Opened::No && !emit(i, m_opened == Opened::Manual, 0))
            return false;
        m_opened = Opened::No;
        const int drawn = LUMORA_PAGE_LAYOUT.linesDrawn;
        int done = 0;
        while (entry.lines - done > drawn) {
            done += drawn;
            ++m_page;
            if (!emit(i, false, done))
                return false;
        }
        m_pageFirst = i;
        m_drawn = entry.lines - done;
        // A continued element's spacing was spent on the page where it began.
        m_lines = done == 0 ? entry.height : m_drawn;
        return true;
    }

    std::size_t m_count;
    At m_at;
    BlockOf m_blockOf;
    Emit m_emit;
    int m_page = 1;
    double m_lines = 0;
    double m_drawn = 0;
    std::size_t m_pageFirst = 0;
    Opened m_opened = Opened::No;
};

template <typename At, typename BlockOf, typename Emit>
void walkLumora(std::size_t count, At at, BlockOf blockOf, const LumoraWalkState& from, Emit emit)
{
    LumoraWalk<At, BlockOf, Emit>(count, at, blockOf, emit).run(from);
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
            entries.push_back(storedEntry(int(i), metrics.of(block.scriptType), block));
        }
    }
    joinDualPairs(entries, LUMORA_PAGE_LAYOUT);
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
        bool marked = false;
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
            if (info.kind == Block::Kind::ScriptParagraph) {
                info.metrics = metrics.of(format.stringProperty(TextProperty::ScriptType));
                info.marked = info.metrics.role == SpeechRole::Cue && format.boolProperty(TextProperty::DualDialogue);
            }
        }
        const Block::Kind kind = info.kind;
        if (kind == Block::Kind::PageBreak) {
            entries.push_back(PaginationEntry::pageBreak(index));
        } else if (kind == Block::Kind::ScriptParagraph) {
            if (length >= 1 && start + length <= rawView.size())
                entries.push_back(entryOf(index, info.metrics, rawView.sliced(start, length - 1)));
            else
                entries.push_back(entryOf(index, info.metrics, block.text()));
            entries.back().speech.marked = info.marked;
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
    PaginationEntry entry = measure(format.stringProperty(TextProperty::ScriptType));
    entry.speech.marked = entry.speech.role == SpeechRole::Cue && format.boolProperty(TextProperty::DualDialogue);
    return entry;
}

} // namespace

std::optional<PaginationEntry> paginationEntry(const QTextBlock& block)
{
    return liveEntry(block, [&](const QString& type) { return entryOf(block.blockNumber(), metricsOf(type), block.text()); });
}

std::vector<PageStart> paginate(const QTextDocument& document)
{
    std::vector<PaginationEntry> entries = paginationEntries(document);
    joinDualPairs(entries, LUMORA_PAGE_LAYOUT);
    return paginateEntries(entries);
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
    setSpeech(e, metricsOf(type), text);
    return e;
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
        else if (block.kind == Block::Kind::ScriptParagraph) {
            entries.push_back(industryEntry(int(i), block.scriptType, printedText(block), layout));
            entries.back().speech.marked = entries.back().speech.role == SpeechRole::Cue && block.dualDialogue;
        }
    }
    joinDualPairs(entries, layout);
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
    joinDualPairs(entries, layout);
    return paginateEntries(entries, options.style, layout);
}

int dualColumnLines(const QString& type, QStringView text)
{
    const TypeMetrics metrics = metricsOf(type);
    return dualLinesOf(metrics.dualChars, metrics.parenthetical, text);
}

namespace {

// Joins the pairs of the entries `at` gives (null where a block counts for nothing); `drop(i)`
// removes the entry of a block the pair's entry now stands for.
template <typename At, typename Drop>
void joinPairs(std::size_t count, At at, Drop drop, const PageLayout& layout)
{
    std::vector<SpeechSlot> slots(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (const PaginationEntry* e = at(i); e && e->kind == PaginationEntry::Kind::Element)
            slots[i] = e->speech;
    }
    const auto halfLines = [&](int from, int to) {
        int lines = 0;
        for (int k = from; k < to; ++k)
            lines += at(std::size_t(k))->dualLines;
        return lines;
    };
    const int room = std::min(layout.linesPerPage, layout.linesDrawn);
    for (const DualPair& pair : findDualPairs(slots)) {
        const int lines = std::max(halfLines(pair.leftCue, pair.rightCue), halfLines(pair.rightCue, pair.end));
        if (lines > room)
            continue;
        PaginationEntry& lead = *at(std::size_t(pair.leftCue));
        const bool industry = layout.style == PageLayoutStyle::Industry;
        lead.keepTogether = at(std::size_t(pair.end - 1))->keepTogether;
        lead.lines = lead.lookAheadLines = lines;
        lead.height = (industry ? lead.printed.spacing : lead.spacing) + lines;
        // Side by side the pair is one block of lines that no rule may split.
        lead.printed = WalkElement{PrintRole::Other, lead.printed.spacing, lines, {}, lead.printed.breakBefore};
        for (int k = pair.leftCue + 1; k < pair.end; ++k)
            drop(std::size_t(k));
    }
}

} // namespace

void joinDualPairs(std::vector<PaginationEntry>& entries, const PageLayout& layout)
{
    const bool any = std::any_of(entries.begin(), entries.end(), [](const PaginationEntry& e) { return e.speech.marked; });
    if (!any)
        return;
    std::vector<bool> dropped(entries.size(), false);
    joinPairs(
        entries.size(), [&](std::size_t i) { return &entries[i]; }, [&](std::size_t i) { dropped[i] = true; }, layout);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!dropped[i])
            entries[kept++] = std::move(entries[i]);
    }
    entries.resize(kept);
}

void joinDualPairs(std::vector<std::optional<PaginationEntry>>& blocks, const PageLayout& layout)
{
    joinPairs(
        blocks.size(), [&](std::size_t i) { return blocks[i] ? &*blocks[i] : nullptr; },
        [&](std::size_t i) { blocks[i].reset(); }, layout);
}

bool holdsDualMarks(const std::vector<std::optional<PaginationEntry>>& blocks)
{
    return std::any_of(blocks.begin(), blocks.end(), [](const auto& e) { return e && e->speech.marked; });
}

} // namespace lumora
