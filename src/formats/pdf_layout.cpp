// Layout of the PDF export: print elements, wrapping, page filling and the positions of every text.
#include "formats/pdf_export.h"

#include "editor/dual_dialogue.h"
#include "editor/page_model.h"
#include "editor/pagination.h"
#include "editor/pagination_walk.h"
#include "editor/print_cells.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Baselines 72, 84, ... 720: the script lines one Lumora page can show, what the walk allows for.
static_assert(int((PDF_LAST_BASELINE - PDF_FIRST_BASELINE) / PDF_LINE_PITCH) + 1 == LUMORA_PAGE_LAYOUT.linesDrawn);

constexpr double TITLE_BASELINE = 277.2;
constexpr double CREDITS_BASELINE = 325.2;
constexpr double CREDITS_STEP = 24;
constexpr double BASED_ON_GAP = 12;
constexpr double FOOTER_BASELINE = 648;

const QString CONTD = QStringLiteral("(CONT'D)");
const QString MORE = QStringLiteral("(MORE)");

struct PrintElement {
    int index = 0;
    QString type;
    PrintRole role = PrintRole::Action;
    // The text as the editor shows it (capitals, brackets), line breaks as line feeds, and the format
    // bits of each of its characters.
    QString text;
    std::vector<int> formats;
    double x = PDF_TEXT_LEFT;
    // Set for a centred element: the middle of its column, where each line is centred.
    std::optional<double> centre;
    // Set for a right-aligned element: where each line ends.
    std::optional<double> right;
    double spacing = 0;
    int keep = 0;
    bool breakBefore = false;
    int sceneNumber = 0; // a printed scene number; 0 for none
    std::vector<WrappedLine> lines;
    // The line count of the plain wrap, before words too long for the paper were cut. Elements before
    // this one look ahead with it, so that cutting never moves what comes before.
    int plainLineCount = 0;
    // Its part in a speech; `marked` only on the right cue of a pair printed side by side.
    SpeechSlot speech;
    // On the left cue of a pair printed side by side: where the right half starts and the pair ends
    // (element indexes) and the lines of the taller half. -1 elsewhere.
    int rightStart = -1;
    int pairEnd = -1;
    int pairLines = 0;
    bool inPair = false; // any element of such a pair

    double height() const { return spacing + double(lines.size()); }
    double lookAheadHeight() const { return spacing + double(plainLineCount); }
};

// Lines [firstLine, firstLine + lineCount) of an element on one page; an element taller than a page is
// placed in several.
using Placement = WalkPiece;

// A page manual breaks leave without an element holds no placement.
struct PageDraft {
    std::vector<Placement> placements;
};

// The characters of the monospaced face from the text's left edge to the paper's edge.
static_assert(int((PDF_PAGE_WIDTH - PDF_TEXT_LEFT) / PDF_GLYPH_ADVANCE + 1e-9) == LUMORA_CHARS_TO_PAPER_EDGE);

qsizetype longestLine(const std::vector<WrappedLine>& lines)
{
    qsizetype longest = 0;
    for (const WrappedLine& line : lines)
        longest = std::max(longest, line.length);
    return longest;
}

// Lumora: keeps every line on the paper where the type's offset and width alone would not. A
// transition starts at 396 but wraps at 60 characters, a cue starts at 252 and wraps at 60: when the
// element's longest line would end past the paper's edge, the whole element moves left until that line
// ends at the right margin (540), but never left of the text's left edge (108). A word that cannot fit
// on the paper even from there (over 70 characters) is cut into pieces of the type's width. Lines and
// positions of elements that fit are exactly the plain wrap's.
void wrapToPaper(PrintElement& element, int width)
{
    const int fitsFromLeft = LUMORA_CHARS_TO_PAPER_EDGE;
    element.lines = wrapPrintedText(element.text, width);
    element.plainLineCount = int(element.lines.size());
    if (longestLine(element.lines) > fitsFromLeft)
        element.lines = wrapPrintedText(element.text, width, fitsFromLeft);
    const double longest = PDF_GLYPH_ADVANCE * double(longestLine(element.lines));
    if (element.x + longest > PDF_PAGE_WIDTH + 1e-9)
        element.x = std::max(double(PDF_TEXT_LEFT), PDF_TEXT_RIGHT - longest);
}

// Industry: every column has its margin, and a word wider than its column is cut to it.
void wrapToColumn(PrintElement& element, int width)
{
    element.lines = wrapPrintedText(element.text, width, width);
    element.plainLineCount = int(element.lines.size());
}

// The printed text of text and comment runs, each character with its run's format. A line break ends
// a line; a tab separates words, as the white space it stands for.
void collectText(const Block& block, PrintElement& element)
{
    for (const InlineNode& node : block.children) {
        switch (node.kind) {
        case InlineNode::Kind::Text:
        case InlineNode::Kind::Comment:
            element.text += node.text;
            element.formats.insert(element.formats.end(), std::size_t(node.text.size()), node.format);
            break;
        case InlineNode::Kind::LineBreak:
        case InlineNode::Kind::Tab:
            element.text += node.kind == InlineNode::Kind::Tab ? QLatin1Char(' ') : QLatin1Char('\n');
            element.formats.push_back(0);
            break;
        }
    }
}

bool shownInCapitals(const QString& type)
{
    return type == QLatin1String("heading") || type == QLatin1String("subheading")
           || type == QLatin1String("character") || type == QLatin1String("transition");
}

// Capitals one character for one, so each keeps its format (a "ß" stays one character).
void toCapitals(QString& text)
{
    for (QChar& c : text) {
        if (!c.isSurrogate())
            c = c.toUpper();
    }
}

// What the editor shows: capitals for headings, cues and transitions, and a parenthetical in brackets
// when it has none.
void showAsEdited(PrintElement& element)
{
    if (shownInCapitals(element.type))
        toCapitals(element.text);
    if (element.type != QLatin1String("parenthetical"))
        return;
    const auto brackets = missingBrackets(element.text);
    if (!brackets)
        return;
    const auto [opening, closing] = *brackets;
    element.text.insert(closing, QLatin1Char(')'));
    element.formats.insert(element.formats.begin() + closing, element.formats[std::size_t(closing - 1)]);
    element.text.insert(opening, QLatin1Char('('));
    element.formats.insert(element.formats.begin() + opening, element.formats[std::size_t(opening)]);
}

// The speaker a cue names, without its extension ("ANNA (V.O.)" speaks as ANNA).
QString speakerOf(const QString& cue)
{
    const qsizetype bracket = cue.indexOf(QLatin1Char('('));
    return (bracket < 0 ? cue : cue.left(bracket)).trimmed();
}

// " (CONT'D)" after a cue whose speaker spoke last in the scene with only action since.
class RepeatedSpeakers {
public:
    void mark(PrintElement& element)
    {
        switch (element.role) {
        case PrintRole::Heading: m_speaker.clear(); break;
        case PrintRole::Cue: {
            const QString speaker = speakerOf(element.text);
            if (!speaker.isEmpty() && speaker == m_speaker && m_onlyAction && !element.text.contains(CONTD)) {
                const int format = element.formats.empty() ? 0 : element.formats.back();
                const QString mark = QLatin1Char(' ') + CONTD;
                element.text += mark;
                element.formats.insert(element.formats.end(), std::size_t(mark.size()), format);
            }
            m_speaker = speaker;
            m_onlyAction = true;
            break;
        }
        case PrintRole::Action:
        case PrintRole::Parenthetical:
        case PrintRole::Dialogue: break;
        default: m_onlyAction = false; break;
        }
    }

private:
    QString m_speaker;
    bool m_onlyAction = false;
};

std::vector<PrintElement> printElements(const Document& document, const PageLayout& page,
                                        const PageLayoutOptions& options)
{
    const bool industry = page.style == PageLayoutStyle::Industry;
    std::vector<PrintElement> elements;
    RepeatedSpeakers speakers;
    bool breakPending = false;
    int scenes = 0;
    for (const Block& block : document.blocks) {
        if (block.kind == Block::Kind::PageBreak)
            breakPending = true;
        if (block.kind != Block::Kind::ScriptParagraph)
            continue;
        PrintElement element;
        element.index = int(elements.size());
        element.type = block.scriptType.isEmpty() ? QStringLiteral("action") : block.scriptType;
        element.role = printRoleOf(element.type);
        element.speech.role = speechRoleOf(element.type);
        collectText(block, element);
        showAsEdited(element);
        if (industry && options.contdForRepeatedSpeaker)
            speakers.mark(element);
        // Numbered as the scene lists number them: a blank heading is no scene.
        if (element.type == QLatin1String("heading") && !element.text.trimmed().isEmpty()) {
            ++scenes;
            if (industry && options.sceneNumbers)
                element.sceneNumber = scenes;
        }
        const ElementPrintRow& row = page.row(element.type);
        element.x = row.left;
        element.spacing = row.spacing;
        element.keep = row.keepTogether;
        element.breakBefore = industry && breakPending;
        breakPending = false;
        if (industry)
            wrapToColumn(element, row.charsPerLine);
        else
            wrapToPaper(element, row.charsPerLine);
        if (row.rightAligned)
            element.right = page.textRight;
        else if (block.format == QLatin1String("center"))
            element.centre = element.x + PDF_GLYPH_ADVANCE * double(row.charsPerLine) / 2;
        elements.push_back(std::move(element));
    }
    return elements;
}

// The lines of elements [from, to) in their dual columns.
int columnLines(const std::vector<PrintElement>& elements, int from, int to)
{
    int lines = 0;
    for (int k = from; k < to; ++k)
        lines += int(elements[std::size_t(k)].lines.size());
    return lines;
}

// Puts the two speeches of every dual pair in their columns, each wrapped to its narrower width. A
// pair taller than a page keeps the ordinary layout: two speeches, one after the other.
void placeDualColumns(const Document& document, std::vector<PrintElement>& elements, const PageLayout& page)
{
    std::vector<int> elementOfBlock(document.blocks.size(), -1);
    for (std::size_t b = 0, e = 0; b < document.blocks.size(); ++b) {
        if (document.blocks[b].kind == Block::Kind::ScriptParagraph)
            elementOfBlock[b] = int(e++);
    }
    const int room = std::min(page.linesPerPage, page.linesDrawn);
    for (const DualPair& pair : findDualPairs(document.blocks)) {
        const int left = elementOfBlock[std::size_t(pair.leftCue)];
        const int right = elementOfBlock[std::size_t(pair.rightCue)];
        const int end = elementOfBlock[std::size_t(pair.end - 1)] + 1;
        std::vector<PrintElement> columns(elements.begin() + left, elements.begin() + end);
        for (PrintElement& element : columns) {
            const DualColumnRow row = dualColumnRow(element.type);
            const int column = element.index < right ? 0 : 1;
            element.lines = wrapPrintedText(element.text, row.charsPerLine, row.charsPerLine);
            element.plainLineCount = int(element.lines.size());
            element.x = dualColumnLeft(page, column) + DUAL_CHAR_WIDTH * row.indentChars;
            element.centre.reset();
            element.right.reset();
            element.inPair = true;
        }
        const auto linesOf = [&](int from, int to) { return columnLines(columns, from - left, to - left); };
        const int lines = std::max(linesOf(left, right), linesOf(right, end));
        if (lines > room)
            continue;
        columns.front().rightStart = right;
        columns.front().pairEnd = end;
        columns.front().pairLines = lines;
        columns[std::size_t(right - left)].speech.marked = true;
        std::move(columns.begin(), columns.end(), elements.begin() + left);
    }
}

// The Lumora pages, walked as the page view walks them: an entry per script element and page break
// of the document, and the element's lines between one page start and the next on each page.
std::vector<PageDraft> lumoraPages(const Document& document, const std::vector<PrintElement>& elements)
{
    std::vector<PaginationEntry> entries;
    entries.reserve(document.blocks.size());
    std::vector<int> blockOf; // of each print element
    blockOf.reserve(elements.size());
    for (std::size_t b = 0; b < document.blocks.size(); ++b) {
        const Block& block = document.blocks[b];
        if (block.kind == Block::Kind::PageBreak) {
            entries.push_back(PaginationEntry::pageBreak(int(b)));
        } else if (block.kind == Block::Kind::ScriptParagraph) {
            const PrintElement& element = elements[blockOf.size()];
            PaginationEntry entry;
            entry.blockIndex = int(b);
            entry.spacing = element.spacing;
            entry.lines = int(element.lines.size());
            entry.lookAheadLines = element.plainLineCount;
            entry.height = element.height();
            entry.keepTogether = element.keep;
            entry.speech = element.speech;
            entry.dualLines = int(element.lines.size());
            entries.push_back(entry);
            blockOf.push_back(int(b));
        }
    }
    joinDualPairs(entries, LUMORA_PAGE_LAYOUT);
    const std::vector<PageStart> starts = paginateEntries(entries);
    std::vector<PageDraft> drafts(std::size_t(pageCount(starts)));
    std::size_t next = 0;
    std::size_t page = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const PrintElement& element = elements[i];
        if (element.inPair && element.pairEnd < 0)
            continue; // drawn with the pair's left cue
        const int lineCount = element.pairEnd >= 0 ? element.pairLines : int(element.lines.size());
        int line = 0;
        for (; next < starts.size() && starts[next].blockIndex == blockOf[i]; ++next) {
            const PageStart& start = starts[next];
            if (start.firstLine > line)
                drafts[page].placements.push_back({int(i), line, start.firstLine - line});
            line = start.firstLine;
            page = std::size_t(start.pageNumber - 1);
        }
        drafts[page].placements.push_back({int(i), line, lineCount - line});
    }
    return drafts;
}

PdfFace faceFor(int format)
{
    const bool bold = format & FormatBold;
    const bool italic = format & FormatItalic;
    if (bold && italic)
        return PdfFace::BoldItalic;
    if (bold)
        return PdfFace::Bold;
    return italic ? PdfFace::Italic : PdfFace::Regular;
}

// Consecutive characters of a line in one format, from cell `column` of the line to cell `end`.
struct Segment {
    qsizetype column = 0;
    qsizetype end = 0;
    QString text;
    int format = 0;
};

// The cells of the code unit at `i` of text[..end): none for the low half of a surrogate pair, whose
// high half takes the character's cells.
qsizetype cellsAt(const QString& text, qsizetype i, qsizetype end)
{
    if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
        return 0;
    const bool pair = text[i].isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate();
    return printCells(QStringView(text).sliced(i, pair ? 2 : 1));
}

// A space between two words joins their segments when both sides share a format, so an underline
// runs on under it; where the format changes, the space is left undrawn. Pieces of a word broken
// between wide characters join with no space.
std::vector<Segment> segmentsOf(const PrintElement& element, const WrappedLine& line)
{
    std::vector<Segment> segments;
    qsizetype column = 0;
    for (const WordSpan& word : line.words) {
        for (qsizetype k = 0; k < word.length; ++k) {
            const int format = element.formats[std::size_t(word.start + k)];
            const QChar c = element.text[word.start + k];
            const qsizetype cells = cellsAt(element.text, word.start + k, word.start + word.length);
            const bool joinsSpace = k == 0 && column > 0 && !word.glued;
            const qsizetype at = joinsSpace ? column + 1 : column;
            Segment* open = segments.empty() ? nullptr : &segments.back();
            const bool continues = open && (open->format == format || cells == 0) && open->end + (joinsSpace ? 1 : 0) == at;
            if (continues) {
                if (joinsSpace)
                    open->text += QLatin1Char(' ');
                open->text += c;
                open->end = at + cells;
            } else {
                segments.push_back({at, at + cells, QString(c), format});
            }
            column = at + cells;
        }
    }
    if (segments.empty())
        segments.push_back({0, 0, QString(), 0});
    return segments;
}

PdfText marginText(const QString& text, double x, double baseline, PdfAlign align, const QString& kind)
{
    PdfText line;
    line.text = text;
    line.x = x;
    line.baseline = baseline;
    line.align = align;
    line.elementType = kind;
    return line;
}

// The lines of one wrapped line of an element: a text per format, each at its own column.
void drawLine(PdfPage& page, const PrintElement& element, int lineIndex, double y)
{
    const WrappedLine& line = element.lines[std::size_t(lineIndex)];
    const std::vector<Segment> segments = segmentsOf(element, line);
    const double width = PDF_GLYPH_ADVANCE * double(line.length);
    double left = element.x;
    PdfAlign align = PdfAlign::Left;
    double anchor = element.x;
    if (element.centre) {
        left = *element.centre - width / 2;
        align = PdfAlign::Center;
        anchor = *element.centre;
    } else if (element.right) {
        left = *element.right - width;
        align = PdfAlign::Right;
        anchor = *element.right;
    }
    const bool single = segments.size() == 1 && segments.front().column == 0;
    for (const Segment& segment : segments) {
        PdfText text;
        text.text = segment.text;
        text.align = single ? align : PdfAlign::Left;
        text.x = single ? anchor : left + PDF_GLYPH_ADVANCE * double(segment.column);
        text.baseline = y;
        text.face = faceFor(segment.format);
        text.underline = segment.format & FormatUnderline;
        text.element = element.index;
        text.elementType = element.type;
        text.firstOfElement = lineIndex == 0;
        page.lines.push_back(std::move(text));
    }
}

// The cue as printed, for its repetition above a speech continued from the page before.
QString continuedCue(const PrintElement& cue)
{
    QString text;
    for (const WrappedLine& line : cue.lines) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += lineText(cue.text, line);
    }
    return text.contains(CONTD) ? text : text + QLatin1Char(' ') + CONTD;
}

// The lines of elements [from, to) one under the other from baseline y; the baseline after them.
double drawColumn(PdfPage& page, const std::vector<PrintElement>& elements, int from, int to, double y,
                  const PageLayout& layout)
{
    for (int k = from; k < to; ++k) {
        const PrintElement& element = elements[std::size_t(k)];
        if (k > from)
            y += layout.linePitch * element.spacing;
        for (int line = 0; line < int(element.lines.size()); ++line) {
            drawLine(page, element, line, y);
            y += layout.linePitch;
        }
    }
    return y;
}

// Both halves of a pair start at the same baseline; what follows goes under the taller one.
double drawPair(PdfPage& page, const std::vector<PrintElement>& elements, const PrintElement& lead, double y,
                const PageLayout& layout)
{
    const double left = drawColumn(page, elements, lead.index, lead.rightStart, y, layout);
    const double right = drawColumn(page, elements, lead.rightStart, lead.pairEnd, y, layout);
    return std::max(left, right);
}

PdfPage drawScriptPage(const PageDraft& draft, int number, const std::vector<PrintElement>& elements,
                       const PageLayout& layout)
{
    PdfPage page;
    page.number = number;
    double y = layout.firstBaseline;
    bool any = false;
    for (const Placement& placement : draft.placements) {
        const PrintElement& element = elements[std::size_t(placement.element)];
        if (element.pairEnd >= 0) {
            if (any)
                y += layout.linePitch * element.spacing;
            y = drawPair(page, elements, element, y, layout);
            any = true;
            continue;
        }
        if (placement.contdCue >= 0) {
            page.lines.push_back(marginText(continuedCue(elements[std::size_t(placement.contdCue)]), layout.cueLeft, y,
                                            PdfAlign::Left, QStringLiteral("contd")));
            y += layout.linePitch;
            any = true;
        }
        for (int line = placement.firstLine; line < placement.firstLine + placement.lineCount; ++line) {
            if (line == 0 && any)
                y += layout.linePitch * element.spacing;
            if (line == 0 && element.sceneNumber > 0) {
                const QString scene = QString::number(element.sceneNumber);
                page.lines.push_back(marginText(scene, layout.textLeft - 36, y, PdfAlign::Left, QStringLiteral("scene")));
                page.lines.push_back(
                    marginText(scene, layout.textRight + 2 * PDF_GLYPH_ADVANCE, y, PdfAlign::Left, QStringLiteral("scene")));
            }
            drawLine(page, element, line, y);
            y += layout.linePitch;
            any = true;
        }
        if (placement.more) {
            page.lines.push_back(marginText(MORE, layout.cueLeft, y, PdfAlign::Left, QStringLiteral("more")));
            y += layout.linePitch;
        }
    }
    if (number >= 2) {
        page.pageNumber = marginText(QString::number(number) + QLatin1Char('.'), layout.textRight,
                                     layout.pageNumberBaseline, PdfAlign::Right, QString());
    }
    return page;
}

PdfText titleText(const QString& text, double x, double baseline, PdfAlign align)
{
    PdfText line;
    line.text = text;
    line.x = x;
    line.baseline = baseline;
    line.align = align;
    return line;
}

// No title page text is wrapped.
PdfPage drawTitlePage(const TitlePageFields& fields, double centre)
{
    PdfPage page;
    PdfText title = titleText(fields.title.toUpper(), centre, TITLE_BASELINE, PdfAlign::Center);
    title.face = PdfFace::Bold;
    title.size = PDF_TITLE_SIZE;
    page.lines.push_back(std::move(title));

    double y = CREDITS_BASELINE;
    for (const QString* credit : {&fields.writtenBy, &fields.author}) {
        if (credit->isEmpty())
            continue;
        page.lines.push_back(titleText(*credit, centre, y, PdfAlign::Center));
        y += CREDITS_STEP;
    }
    if (!fields.basedOn.isEmpty())
        page.lines.push_back(titleText(fields.basedOn, centre, y + BASED_ON_GAP, PdfAlign::Center));

    if (!fields.contactInfo.isEmpty()) {
        const QStringList contact = fields.contactInfo.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < contact.size(); ++i) {
            QString line = contact.at(i);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!line.isEmpty())
                page.lines.push_back(titleText(line, PDF_TEXT_LEFT, FOOTER_BASELINE + PDF_LINE_PITCH * double(i),
                                               PdfAlign::Left));
        }
    }

    y = FOOTER_BASELINE;
    if (!fields.draftDate.isEmpty()) {
        page.lines.push_back(titleText(fields.draftDate, PDF_TEXT_RIGHT, y, PdfAlign::Right));
        y += PDF_LINE_PITCH;
    }
    if (!fields.copyright.isEmpty())
        page.lines.push_back(titleText(fields.copyright, PDF_TEXT_RIGHT, y, PdfAlign::Right));
    return page;
}

// The industry walk over the print elements.
std::vector<PageDraft> industryPages(const std::vector<PrintElement>& elements, const PageLayout& layout)
{
    std::vector<WalkElement> walk;
    std::vector<int> elementOf; // of each walk element
    walk.reserve(elements.size());
    elementOf.reserve(elements.size());
    for (const PrintElement& element : elements) {
        if (element.inPair && element.pairEnd < 0)
            continue; // the pair walks as one block of lines, on its left cue
        if (element.pairEnd >= 0)
            walk.push_back(WalkElement{PrintRole::Other, element.spacing, element.pairLines, {}, false});
        else
            walk.push_back(walkElement(element.role, element.spacing, element.lines));
        walk.back().breakBefore = element.breakBefore;
        elementOf.push_back(element.index);
    }
    std::vector<PageDraft> drafts;
    for (WalkPage& page : walkIndustryPages(walk, layout)) {
        PageDraft draft;
        draft.placements = std::move(page.pieces);
        for (Placement& placement : draft.placements) {
            placement.element = elementOf[std::size_t(placement.element)];
            if (placement.contdCue >= 0)
                placement.contdCue = elementOf[std::size_t(placement.contdCue)];
        }
        drafts.push_back(std::move(draft));
    }
    return drafts;
}

} // namespace

QStringList PdfExport::wrap(const QString& text, int width)
{
    QString words = text;
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QStringList lines;
    for (const WrappedLine& line : wrapPrintedText(words, width))
        lines << lineText(words, line);
    return lines;
}

PdfLayout PdfExport::layout(const Document& document, const TitlePageFields* titlePage,
                            const PageLayoutOptions& options)
{
    const PageLayout page = pageLayoutFor(options);
    PdfLayout layout;
    layout.pageWidth = page.paperWidth;
    layout.pageHeight = page.paperHeight;
    if (page.style == PageLayoutStyle::Industry)
        layout.typeface = PdfTypeface::CourierPrime;
    std::vector<PrintElement> elements = printElements(document, page, options);
    if (elements.empty())
        return layout;
    placeDualColumns(document, elements, page);
    if (titlePage && !titlePage->title.isEmpty())
        layout.titlePage = drawTitlePage(*titlePage, page.paperWidth / 2);
    const std::vector<PageDraft> drafts =
        page.style == PageLayoutStyle::Industry ? industryPages(elements, page) : lumoraPages(document, elements);
    layout.pages.reserve(drafts.size());
    for (std::size_t i = 0; i < drafts.size(); ++i)
        layout.pages.push_back(drawScriptPage(drafts[i], int(i) + 1, elements, page));
    return layout;
}

} // namespace lumora
