// The page view and the PDF begin their pages at the same elements, in both layouts.
#include "formats/pdf_export.h"

#include "editor/document_binding.h"
#include "editor/pagination_cache.h"

#include "../../bench/bench_screenplay.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// "block" for a page that starts with an element, "block+" for one that continues it.
QStringList pdfStarts(const Document& document, const PdfLayout& layout)
{
    std::vector<int> blockOf;
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        if (document.blocks[i].kind == Block::Kind::ScriptParagraph)
            blockOf.push_back(int(i));
    }
    QStringList starts;
    for (std::size_t p = 1; p < layout.pages.size(); ++p) {
        for (const PdfText& t : layout.pages[p].lines) {
            if (t.element < 0)
                continue;
            starts << QString::number(blockOf[std::size_t(t.element)]) + (t.firstOfElement ? "" : "+");
            break;
        }
    }
    return starts;
}

QStringList screenStarts(const std::vector<PageStart>& starts)
{
    QStringList out;
    for (const PageStart& s : starts)
        out << QString::number(s.blockIndex) + (s.firstLine > 0 ? "+" : "");
    return out;
}

// The generated script with what the industry rules have to cut: long speeches of several sentences,
// parentheticals, long actions, transitions and line breaks.
Document richScript()
{
    Document document = bench::screenplay(4000);
    bench::Lcg random(7);
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        Block& block = document.blocks[i];
        if (block.kind != Block::Kind::ScriptParagraph)
            continue;
        if (block.scriptType == QLatin1String("dialogue") && random.below(4) == 0) {
            for (int s = 0; s < 3 + random.below(8); ++s)
                block.children.push_back(InlineNode::makeText(QLatin1Char(' ') + bench::screenplay_parts::sentence(random, 6 + random.below(9))));
        }
        if (block.scriptType == QLatin1String("action") && random.below(5) == 0) {
            block.children.push_back(InlineNode::makeLineBreak());
            block.children.push_back(InlineNode::makeText(bench::screenplay_parts::sentence(random, 30 + random.below(60)), 1));
        }
        // An insertion moves the blocks, so `block` is not read after one; the heading moved on by a
        // transition put before it is stepped over so that it is not given a second one.
        if (block.scriptType == QLatin1String("character") && random.below(6) == 0) {
            document.blocks.insert(document.blocks.begin() + std::ptrdiff_t(i) + 1,
                                   Block::makeElement(QStringLiteral("parenthetical"), QStringLiteral("quietly")));
            continue;
        }
        if (block.scriptType == QLatin1String("heading") && random.below(4) == 0) {
            document.blocks.insert(document.blocks.begin() + std::ptrdiff_t(i),
                                   Block::makeElement(QStringLiteral("transition"), QStringLiteral("cut to:")));
            ++i;
        }
    }
    return document;
}

TEST(PageStartsAgree, ThePageViewBeginsPagesWhereThePdfDoes)
{
    const Document document = richScript();
    QTextDocument live;
    live.setDocumentLayout(new QPlainTextDocumentLayout(&live));
    DocumentBinding::build(document, live);
    struct Case {
        const char* name;
        PageLayoutOptions options;
    };
    // The Lumora layout is left out: its page view counts characters (trimmed length over the width)
    // and honours manual breaks, while its PDF wraps at words and does not, so the two part ways on
    // long elements by design of that layout.
    const Case cases[] = {
        {"industry", {PageLayoutStyle::Industry}},
        {"industry, two lines before headings, on A4", {PageLayoutStyle::Industry, PaperSize::A4, true}},
    };
    for (const Case& c : cases) {
        const QStringList pdf = pdfStarts(document, PdfExport::layout(document, nullptr, c.options));
        ASSERT_GE(pdf.size(), 110) << c.name;
        PaginationCache cache;
        cache.setOptions(c.options);
        cache.attach(&live);
        EXPECT_EQ(screenStarts(cache.pageStarts()), pdf) << c.name;
        EXPECT_EQ(screenStarts(paginate(document.blocks, c.options)), pdf) << c.name;
    }
}

} // namespace
