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

// "page:block" for a page that starts with an element, "page:block+" for one that continues it; a
// page manual breaks left blank starts with nothing and is left out, as the page view shows none.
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
            starts << QString::number(layout.pages[p].number) + ':' + QString::number(blockOf[std::size_t(t.element)])
                          + (t.firstOfElement ? "" : "+");
            break;
        }
    }
    return starts;
}

QStringList screenStarts(const std::vector<PageStart>& starts)
{
    QStringList out;
    for (const PageStart& s : starts)
        out << QString::number(s.pageNumber) + ':' + QString::number(s.blockIndex) + (s.firstLine > 0 ? "+" : "");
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
        // transition or break put before it is stepped over so that it is not given a second one.
        if (block.scriptType == QLatin1String("character") && random.below(6) == 0) {
            document.blocks.insert(document.blocks.begin() + std::ptrdiff_t(i) + 1,
                                   Block::makeElement(QStringLiteral("parenthetical"), QStringLiteral("quietly")));
            continue;
        }
        if (block.scriptType == QLatin1String("heading")) {
            const bool transition = random.below(4) == 0;
            const bool pageBreak = random.below(30) == 0;
            if (transition) {
                document.blocks.insert(document.blocks.begin() + std::ptrdiff_t(i),
                                       Block::makeElement(QStringLiteral("transition"), QStringLiteral("cut to:")));
                ++i;
            }
            if (pageBreak) {
                document.blocks.insert(document.blocks.begin() + std::ptrdiff_t(i), Block::makePageBreak());
                ++i;
            }
        }
    }
    return document;
}

// What the page count and the print word-wrap differently from a character count: manual breaks (two
// in a row, one before the first element, one at the end), words longer than a line and than the
// paper, line breaks, runs of emphasis and comments inside words, bare and bracketed parentheticals.
Document smallScript()
{
    auto el = [](const char* type, const QString& text) { return Block::makeElement(QString::fromLatin1(type), text); };
    const QString sentence = QStringLiteral("She waits by the door while the rain keeps on falling.");
    Document document;
    auto& b = document.blocks;
    b.push_back(Block::makePageBreak());
    b.push_back(el("heading", QStringLiteral("int. kitchen - night")));
    for (int i = 0; i < 24; ++i) {
        b.push_back(el("action", sentence + QLatin1Char(' ') + sentence));
        b.push_back(el("character", QStringLiteral("anna")));
        b.push_back(el("parenthetical", QString(27, u'q')));
        Block speech = el("dialogue", QStringLiteral("I ke"));
        speech.children.push_back(InlineNode::makeText(QStringLiteral("pt it"), FormatBold | FormatItalic));
        speech.children.push_back(InlineNode::makeComment(QStringLiteral(" all these years, every"), QStringLiteral("c")));
        speech.children.push_back(InlineNode::makeLineBreak());
        speech.children.push_back(InlineNode::makeText(QString(40 + i * 3, u'w'), FormatUnderline));
        b.push_back(speech);
        if (i % 5 == 2) {
            b.push_back(Block::makePageBreak());
            b.push_back(Block::makePageBreak());
        }
        if (i % 4 == 1)
            b.push_back(el("action", QString(64, u'x') + QLatin1Char(' ') + QString(75 + i, u'y')));
    }
    b.push_back(el("transition", QStringLiteral("fade out.")));
    b.push_back(Block::makePageBreak());
    return document;
}

// The generated script with speeches set beside the one before them: most pairs fit anywhere, some
// move whole to the next page, and one is too tall for any page and prints as two speeches.
Document dualScript()
{
    Document document = richScript();
    auto& b = document.blocks;
    int cues = 0;
    for (std::size_t i = 1; i < b.size(); ++i) {
        if (b[i].scriptType == QLatin1String("character") && b[i - 1].scriptType == QLatin1String("dialogue")
            && ++cues % 2 == 0)
            b[i].dualDialogue = true;
    }
    const QString line = QStringLiteral("Every word of it, over and over again.");
    b.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("anna")));
    b.push_back(Block::makeElement(QStringLiteral("dialogue"), line));
    Block tall = Block::makeElement(QStringLiteral("character"), QStringLiteral("ben"));
    tall.dualDialogue = true;
    b.push_back(tall);
    for (int i = 0; i < 40; ++i)
        b.push_back(Block::makeElement(QStringLiteral("dialogue"), line));
    return document;
}

// Chinese, two cells a character and without spaces: long actions and speeches of several sentences
// that the walk may split, bracketed parentheticals, cues and transitions.
Document chineseScript()
{
    const QString pool = QStringLiteral("李雷走进房间看见窗外的雨下得很大他坐下来点了一支烟韩梅梅站在门口没有说话");
    bench::Lcg random(11);
    auto sentences = [&](int count) {
        QString text;
        for (int s = 0; s < count; ++s) {
            const int length = 6 + random.below(30);
            for (int i = 0; i < length; ++i)
                text += pool[random.below(int(pool.size()))];
            text += random.below(3) == 0 ? QStringLiteral("，") : QStringLiteral("。");
        }
        return text;
    };
    auto el = [](const char* type, const QString& text) { return Block::makeElement(QString::fromLatin1(type), text); };
    Document document;
    auto& b = document.blocks;
    for (int scene = 0; scene < 60; ++scene) {
        b.push_back(el("heading", QStringLiteral("内景。房间 - 夜")));
        b.push_back(el("action", sentences(1 + random.below(5))));
        for (int turn = 0; turn < 2 + random.below(3); ++turn) {
            b.push_back(el("character", turn % 2 ? QStringLiteral("韩梅梅") : QStringLiteral("李雷")));
            if (random.below(3) == 0)
                b.push_back(el("parenthetical", QStringLiteral("（小声）")));
            b.push_back(el("dialogue", sentences(1 + random.below(6))));
        }
        if (random.below(3) == 0)
            b.push_back(el("transition", QStringLiteral("切换到：")));
    }
    return document;
}

TEST(PageStartsAgree, ThePageViewBeginsPagesWhereThePdfDoes)
{
    struct Script {
        const char* name;
        Document document;
        int pages; // at least
    };
    const Script scripts[] = {{"generated", richScript(), 110}, {"small", smallScript(), 5}, {"dual", dualScript(), 100}, {"chinese", chineseScript(), 25}};
    struct Case {
        const char* name;
        PageLayoutOptions options;
    };
    const Case cases[] = {
        {"lumora", {}},
        {"industry", {PageLayoutStyle::Industry}},
        {"industry, two lines before headings, on A4", {PageLayoutStyle::Industry, PaperSize::A4, true}},
    };
    for (const Script& script : scripts) {
        QTextDocument live;
        live.setDocumentLayout(new QPlainTextDocumentLayout(&live));
        DocumentBinding::build(script.document, live);
        for (const Case& c : cases) {
            const PdfLayout layout = PdfExport::layout(script.document, nullptr, c.options);
            const QStringList pdf = pdfStarts(script.document, layout);
            ASSERT_GE(pdf.size(), script.pages) << script.name << ", " << c.name;
            PaginationCache cache;
            cache.setOptions(c.options);
            cache.attach(&live);
            const std::vector<PageStart> starts = cache.pageStarts();
            EXPECT_EQ(screenStarts(starts), pdf) << script.name << ", " << c.name;
            EXPECT_EQ(pageCount(starts), int(layout.pages.size())) << script.name << ", " << c.name;
            EXPECT_EQ(screenStarts(paginate(script.document.blocks, c.options)), pdf) << script.name << ", " << c.name;
        }
    }
}

} // namespace
