// Layout of the PDF export: print elements, wrapping, page filling and the positions of every text.
#include "formats/pdf_export.h"

#include "editor/page_model.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Offsets from PDF_TEXT_LEFT by element type.
constexpr ElementTypeTable<int> LEFT_OFFSETS{
    {{
        {"heading", 0},
        {"subheading", 0},
        {"action", 0},
        {"character", 144},
        {"dialogue", 72},
        {"parenthetical", 108},
        {"transition", 288},
    }},
    0,
};

// The printed page's values for a type the tables do not name; the on-screen pagination has its own.
constexpr int OTHER_TYPE_CHARS = 60;
constexpr double OTHER_TYPE_SPACING = 0;
constexpr int OTHER_TYPE_KEEP = 0;

// Baselines 72, 84, ... 720: the script lines one page can show.
constexpr int LINES_DRAWN_PER_PAGE = int((PDF_LAST_BASELINE - PDF_FIRST_BASELINE) / PDF_LINE_PITCH) + 1;

constexpr double TITLE_CENTRE = PDF_PAGE_WIDTH / 2;
constexpr double TITLE_BASELINE = 277.2;
constexpr double CREDITS_BASELINE = 325.2;
constexpr double CREDITS_STEP = 24;
constexpr double BASED_ON_GAP = 12;
constexpr double FOOTER_BASELINE = 648;

struct PrintElement {
    int index = 0;
    QString type;
    int format = 0;
    double x = PDF_TEXT_LEFT;
    // Set for a centred element: the middle of its column, where each line is centred.
    std::optional<double> centre;
    double spacing = 0;
    int keep = 0;
    QStringList lines;
    // The line count of the plain wrap, before words too long for the paper were cut. Elements before
    // this one look ahead with it, so that cutting never moves what comes before.
    int plainLineCount = 0;

    double height() const { return spacing + double(lines.size()); }
    double lookAheadHeight() const { return spacing + double(plainLineCount); }
};

// A run of lines of one element on one page; an element taller than a page is placed in several runs.
struct Placement {
    int element = 0;
    int firstLine = 0;
    int lineCount = 0;
};

struct PageDraft {
    std::vector<Placement> placements;
    double used = 0;   // line units counted against LINES_PER_PAGE, the first element's spacing included
    double cursor = 0; // line unit of the next line to draw; the first element's spacing is not drawn

    bool isEmpty() const { return placements.empty(); }
};

// Characters of the monospaced face that fit between two x positions.
int charsBetween(double left, double right)
{
    return int(std::floor((right - left) / PDF_GLYPH_ADVANCE + 1e-9));
}

// Greedy wrap; with cutAbove > 0, a word longer than cutAbove is first cut into pieces of `width`.
QStringList wrapWords(const QString& text, int width, int cutAbove = 0)
{
    QStringList lines;
    QString line;
    auto addWord = [&](QStringView word) {
        if (line.isEmpty()) {
            line = word.toString();
        } else if (line.size() + 1 + word.size() <= width) {
            line += QLatin1Char(' ');
            line += word;
        } else {
            lines << line;
            line = word.toString();
        }
    };
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < size && !text.at(i).isSpace())
            ++i;
        QStringView word = QStringView(text).mid(start, i - start);
        if (word.isEmpty())
            continue;
        if (cutAbove > 0 && word.size() > cutAbove) {
            while (word.size() > width) {
                qsizetype cut = width;
                if (cut > 1 && word.at(cut - 1).isHighSurrogate())
                    --cut; // never split a character outside the BMP
                addWord(word.left(cut));
                word = word.mid(cut);
            }
        }
        addWord(word);
    }
    if (!line.isEmpty())
        lines << line;
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

qsizetype longestLine(const QStringList& lines)
{
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    return longest;
}

// Keeps every line on the paper where the type's offset and width alone would not. A transition starts
// at 396 but wraps at 60 characters, a cue starts at 252 and wraps at 60: when the element's longest line
// would end past the paper's edge, the whole element moves left until that line ends at the right
// margin (540), but never left of the text's left edge (108). A word that cannot fit on the paper even
// from there (over 70 characters) is cut into pieces of the type's width. Lines and positions of
// elements that fit are exactly the plain wrap's.
void wrapElement(PrintElement& element, const QString& text, int width)
{
    const int fitsFromLeft = charsBetween(PDF_TEXT_LEFT, PDF_PAGE_WIDTH);
    element.lines = wrapWords(text, width);
    element.plainLineCount = int(element.lines.size());
    if (longestLine(element.lines) > fitsFromLeft)
        element.lines = wrapWords(text, width, fitsFromLeft);
    const double longest = PDF_GLYPH_ADVANCE * double(longestLine(element.lines));
    if (element.x + longest > PDF_PAGE_WIDTH + 1e-9)
        element.x = std::max(double(PDF_TEXT_LEFT), PDF_TEXT_RIGHT - longest);
}

// The printed text: text and comment runs. A line break or a tab separates words, as the white space it
// stands for; the wrap folds it into a single space like any other.
QString printedText(const Block& block)
{
    QString text;
    for (const InlineNode& node : block.children) {
        switch (node.kind) {
        case InlineNode::Kind::Text:
        case InlineNode::Kind::Comment: text += node.text; break;
        case InlineNode::Kind::LineBreak:
        case InlineNode::Kind::Tab: text += QLatin1Char(' '); break;
        }
    }
    return text;
}

int firstRunFormat(const Block& block)
{
    for (const InlineNode& node : block.children) {
        if (node.kind == InlineNode::Kind::Text || node.kind == InlineNode::Kind::Comment)
            return node.format;
    }
    return 0;
}

std::vector<PrintElement> printElements(const Document& document)
{
    std::vector<PrintElement> elements;
    for (const Block& block : document.blocks) {
        if (block.kind != Block::Kind::ScriptParagraph)
            continue;
        PrintElement element;
        element.index = int(elements.size());
        element.type = block.scriptType.isEmpty() ? QStringLiteral("action") : block.scriptType;
        element.format = firstRunFormat(block);
        element.x = PDF_TEXT_LEFT + LEFT_OFFSETS.value(element.type);
        element.spacing = ELEMENT_LINE_HEIGHTS.valueOr(element.type, OTHER_TYPE_SPACING);
        element.keep = KEEP_TOGETHER.valueOr(element.type, OTHER_TYPE_KEEP);
        const int width = CHARS_PER_LINE.valueOr(element.type, OTHER_TYPE_CHARS);
        wrapElement(element, printedText(block), width);
        if (block.format == QLatin1String("center"))
            element.centre = element.x + PDF_GLYPH_ADVANCE * double(width) / 2;
        elements.push_back(std::move(element));
    }
    return elements;
}

// Fills pages by the line budget with look-ahead. Two rules keep every line on the paper where the budget
// alone would not (the budget allows 56 units, a page shows 55 lines from baseline 72 to 720):
//  - an element whose lines would reach below the last baseline moves to the next page, taking along the
//    elements before it that keep it with them (a cue with its last dialogue);
//  - an element that starts a page and is longer than a page continues at the top of the next one.
// Neither rule comes into play on a page where the budget alone keeps every baseline at 720 or higher,
// so such pages come out line for line as the budget lays them out.
class PageFiller {
public:
    explicit PageFiller(const std::vector<PrintElement>& elements)
        : m_elements(elements)
    {
    }

    std::vector<PageDraft> fill()
    {
        std::size_t i = 0;
        while (i < m_elements.size()) {
            if (m_page.used > 0 && m_page.used + need(i) > LINES_PER_PAGE)
                closePage();
            const PrintElement& element = m_elements[i];
            const int lineCount = int(element.lines.size());
            if (m_page.isEmpty()) {
                placeAtTop(i);
            } else if (m_page.cursor + element.spacing + lineCount > LINES_DRAWN_PER_PAGE) {
                const std::size_t from = carryBackStart(i);
                while (std::size_t(m_page.placements.back().element) >= from)
                    m_page.placements.pop_back();
                closePage();
                i = from;
                continue;
            } else {
                place(i, 0, lineCount);
                m_page.cursor += element.spacing + lineCount;
                m_page.used += element.height();
            }
            ++i;
        }
        if (!m_page.isEmpty())
            closePage();
        return std::move(m_pages);
    }

private:
    double need(std::size_t i) const
    {
        double total = m_elements[i].height();
        const std::size_t end = std::min(m_elements.size(), i + 1 + std::size_t(std::max(0, m_elements[i].keep)));
        for (std::size_t next = i + 1; next < end; ++next)
            total += m_elements[next].lookAheadHeight();
        return total;
    }

    // The first of the trailing elements of the page that keep element i with them. The page's first
    // placement always stays, so every page holds something and the fill always moves on.
    std::size_t carryBackStart(std::size_t i) const
    {
        std::size_t from = i;
        for (std::size_t k = m_page.placements.size() - 1; k >= 1; --k) {
            const auto element = std::size_t(m_page.placements[k].element);
            if (element + 1 != from || std::size_t(std::max(0, m_elements[element].keep)) < i - element)
                break;
            from = element;
        }
        return from;
    }

    void placeAtTop(std::size_t i)
    {
        const int lineCount = int(m_elements[i].lines.size());
        int done = 0;
        while (lineCount - done > LINES_DRAWN_PER_PAGE) {
            place(i, done, LINES_DRAWN_PER_PAGE);
            closePage();
            done += LINES_DRAWN_PER_PAGE;
        }
        place(i, done, lineCount - done);
        m_page.cursor = lineCount - done;
        // A continued element's spacing was spent on the page where it began.
        m_page.used = done == 0 ? m_elements[i].height() : double(lineCount - done);
    }

    void place(std::size_t i, int firstLine, int lineCount)
    {
        m_page.placements.push_back({int(i), firstLine, lineCount});
    }

    void closePage()
    {
        m_pages.push_back(std::move(m_page));
        m_page = PageDraft();
    }

    const std::vector<PrintElement>& m_elements;
    std::vector<PageDraft> m_pages;
    PageDraft m_page;
};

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

PdfPage drawScriptPage(const PageDraft& draft, int number, const std::vector<PrintElement>& elements)
{
    PdfPage page;
    page.number = number;
    double y = PDF_FIRST_BASELINE;
    for (const Placement& placement : draft.placements) {
        const PrintElement& element = elements[std::size_t(placement.element)];
        for (int line = placement.firstLine; line < placement.firstLine + placement.lineCount; ++line) {
            const bool first = line == 0;
            if (first && !page.lines.empty())
                y += PDF_LINE_PITCH * element.spacing;
            PdfText text;
            text.text = element.lines.at(line);
            text.x = element.centre.value_or(element.x);
            text.align = element.centre ? PdfAlign::Center : PdfAlign::Left;
            text.baseline = y;
            text.face = faceFor(element.format);
            text.underline = element.format & FormatUnderline;
            text.element = element.index;
            text.elementType = element.type;
            text.firstOfElement = first;
            page.lines.push_back(std::move(text));
            y += PDF_LINE_PITCH;
        }
    }
    if (number >= 2) {
        PdfText pageNumber;
        pageNumber.text = QString::number(number) + QLatin1Char('.');
        pageNumber.x = PDF_TEXT_RIGHT;
        pageNumber.baseline = PDF_PAGE_NUMBER_BASELINE;
        pageNumber.align = PdfAlign::Right;
        page.pageNumber = std::move(pageNumber);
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
PdfPage drawTitlePage(const TitlePageFields& fields)
{
    PdfPage page;
    PdfText title = titleText(fields.title.toUpper(), TITLE_CENTRE, TITLE_BASELINE, PdfAlign::Center);
    title.face = PdfFace::Bold;
    title.size = PDF_TITLE_SIZE;
    page.lines.push_back(std::move(title));

    double y = CREDITS_BASELINE;
    for (const QString* credit : {&fields.writtenBy, &fields.author}) {
        if (credit->isEmpty())
            continue;
        page.lines.push_back(titleText(*credit, TITLE_CENTRE, y, PdfAlign::Center));
        y += CREDITS_STEP;
    }
    if (!fields.basedOn.isEmpty())
        page.lines.push_back(titleText(fields.basedOn, TITLE_CENTRE, y + BASED_ON_GAP, PdfAlign::Center));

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

} // namespace

QStringList PdfExport::wrap(const QString& text, int width)
{
    return wrapWords(text, width);
}

PdfLayout PdfExport::layout(const Document& document, const TitlePageFields* titlePage,
                            const PageLayoutOptions& options)
{
    // The Industry layout is not laid out yet; until it is, every style prints the Lumora pages.
    Q_UNUSED(options);
    PdfLayout layout;
    const std::vector<PrintElement> elements = printElements(document);
    if (elements.empty())
        return layout;
    if (titlePage && !titlePage->title.isEmpty())
        layout.titlePage = drawTitlePage(*titlePage);
    const std::vector<PageDraft> drafts = PageFiller(elements).fill();
    layout.pages.reserve(drafts.size());
    for (std::size_t i = 0; i < drafts.size(); ++i)
        layout.pages.push_back(drawScriptPage(drafts[i], int(i) + 1, elements));
    return layout;
}

} // namespace lumora
