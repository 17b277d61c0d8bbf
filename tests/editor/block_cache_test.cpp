#include "editor/pagination_cache.h"
#include "editor/screenplay_document.h"
#include "common/scheduler.h"

#include "editor/document_binding.h"
#include "editor/screenplay_layout.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

using namespace lumora;

namespace {

const char* const kTypes[] = {"heading", "action", "character", "dialogue", "parenthetical", "transition"};

// Enough scenes for a few dozen pages, with an outline entry and manual breaks, so that edits move
// page starts around.
Document script()
{
    Document d;
    for (int scene = 0; scene < 60; ++scene) {
        if (scene % 20 == 0)
            d.blocks.push_back(Block::makeOutline(1, QStringLiteral("ACT")));
        d.blocks.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. HALL - NIGHT")));
        d.blocks.push_back(Block::makeElement(QStringLiteral("action"), QString(40 + scene * 7 % 200, u'a')));
        for (int i = 0; i < 3; ++i) {
            d.blocks.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("ANNA")));
            d.blocks.push_back(Block::makeElement(QStringLiteral("dialogue"), QString(20 + i * 31, u'b')));
        }
        if (scene % 17 == 5)
            d.blocks.push_back(Block::makePageBreak());
    }
    return d;
}

class PaginationCacheTest : public ::testing::Test {
protected:
    PaginationCacheTest()
    {
        DocumentBinding::build(script(), live);
        live.setDocumentLayout(new ScreenplayLayout(&live)); // Qt reports changes only to a laid-out document
        cache.attach(&live);
    }

    QTextBlockFormat anyElementFormat() { return DocumentBinding::blockFormat(Block::makeElement(QStringLiteral("action"), {})); }

    QTextDocument live;
    PaginationCache cache;
    std::mt19937 random{7};
};

// Each kind of edit a writer makes, many times over at random places, alone or several in one edit
// block (as one undo step), with an undo and a redo now and then; check() runs after every one.
void editAtRandom(QTextDocument& live, std::mt19937& random, const std::function<void(const std::string&)>& check)
{
    const auto anyElementFormat = [&] {
        const char* type = kTypes[random() % std::size(kTypes)];
        return DocumentBinding::blockFormat(Block::makeElement(QString::fromLatin1(type), {}));
    };
    using Edit = std::function<void(QTextCursor&)>;
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"typing", [&](QTextCursor& c) { c.insertText(QString(int(1 + random() % 90), u'x')); }},
        {"right-to-left typing", [&](QTextCursor& c) { c.insertText(QStringLiteral("\u05e9\u05dc\u05d5\u05dd")); }},
        {"bold typing",
         [&](QTextCursor& c) {
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             c.insertText(QStringLiteral("loud"), bold);
         }},
        {"a line break", [&](QTextCursor& c) { c.insertText(QString(QChar::LineSeparator)); }},
        {"a new element", [&](QTextCursor& c) { c.insertBlock(anyElementFormat()); }},
        {"a page break",
         [&](QTextCursor& c) { c.insertBlock(DocumentBinding::blockFormat(Block::makePageBreak())); }},
        {"a deletion across elements",
         [&](QTextCursor& c) {
             c.setPosition(std::min(live.characterCount() - 1, c.position() + int(random() % 400)),
                           QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }},
        {"a type change", [&](QTextCursor& c) { c.setBlockFormat(anyElementFormat()); }},
        {"a paste of several elements",
         [&](QTextCursor& c) {
             for (int i = 0; i < 4; ++i) {
                 c.insertBlock(anyElementFormat());
                 c.insertText(QString(int(random() % 120), u'p'));
             }
         }},
    };
    for (int round = 0; round < 400; ++round) {
        QTextCursor cursor(&live);
        cursor.setPosition(int(random() % std::uint32_t(std::max(1, live.characterCount() - 1))));
        const bool grouped = round % 3 == 0;
        if (grouped)
            cursor.beginEditBlock();
        std::string names = "round " + std::to_string(round) + ": ";
        for (int n = grouped ? 3 : 1; n > 0; --n) {
            const auto& [name, edit] = edits[random() % edits.size()];
            names += std::string(name) + "; ";
            edit(cursor);
        }
        if (grouped)
            cursor.endEditBlock();
        check(names);
        if (round % 50 == 49) {
            live.undo();
            check(names + " then undo");
            live.redo();
            check(names + " then redo");
        }
    }
}

TEST_F(PaginationCacheTest, FollowsEveryKindOfEditAsAFullPassSeesIt)
{
    editAtRandom(live, random, [&](const std::string& what) {
        ASSERT_EQ(cache.pageStarts(), paginate(live)) << what;
    });
}

// The live document's stored form is read from the blocks edited since the last read and kept for the
// others: after any edit it is the document a full read gives, directions and formats included.
TEST(ScreenplayDocumentReads, AfterEveryKindOfEditTheStoredFormIsWhatAFullReadGives)
{
    ManualScheduler clock;
    ScreenplayDocument doc(clock);
    Document loaded = script();
    loaded.blocks[1].direction = QStringLiteral("rtl"); // a stored direction kept until the block is edited
    doc.setDocument(loaded);
    ASSERT_EQ(doc.toDocument(), doc.readAfresh());
    std::mt19937 random{11};
    editAtRandom(*doc.textDocument(), random, [&](const std::string& what) {
        ASSERT_EQ(doc.toDocument(), doc.readAfresh()) << what;
    });
    doc.setDocument(script());
    EXPECT_EQ(doc.toDocument(), doc.readAfresh()) << "a whole new document";
    doc.setDocument(Document{});
    EXPECT_EQ(doc.toDocument(), doc.readAfresh()) << "an empty one";
}

TEST_F(PaginationCacheTest, MeasuresOnlyTheBlocksAnEditTouches)
{
    cache.pageStarts();
    const qint64 whole = cache.measuredBlocks();
    EXPECT_EQ(whole, live.blockCount());
    QTextCursor cursor(live.findBlockByNumber(live.blockCount() / 2));
    cursor.insertText(QStringLiteral("more words"));
    cursor.insertBlock(anyElementFormat());
    cache.pageStarts();
    EXPECT_LE(cache.measuredBlocks() - whole, 3);
    EXPECT_EQ(cache.pageStarts(), paginate(live));
}

TEST_F(PaginationCacheTest, ClearedOrDestroyedDocumentsLeaveNothingBehind)
{
    live.clear();
    EXPECT_EQ(cache.pageStarts(), paginate(live));

    PaginationCache other;
    {
        QTextDocument shortLived;
        DocumentBinding::build(script(), shortLived);
        shortLived.setDocumentLayout(new ScreenplayLayout(&shortLived));
        other.attach(&shortLived);
        EXPECT_FALSE(other.pageStarts().empty());
    }
    EXPECT_FALSE(other.isAttached());
    EXPECT_TRUE(other.pageStarts().empty());
}

} // namespace

// The industry layout's page starts follow every edit too, and the Lumora walk after an edit inside a
// block stops soon after it instead of walking to the end of the script.
TEST_F(PaginationCacheTest, FollowsEveryEditInTheIndustryLayoutAndWalksLittleAfterTyping)
{
    const PageLayoutOptions industry{PageLayoutStyle::Industry};
    cache.setOptions(industry);
    editAtRandom(live, random, [&](const std::string& what) {
        ASSERT_EQ(cache.pageStarts(), paginate(live, industry)) << what;
    });

    cache.setOptions({});
    ASSERT_EQ(cache.pageStarts(), paginate(live));
    ASSERT_GE(cache.pageStarts().size(), 8u);
    EXPECT_EQ(cache.walkedBlocks(), std::size_t(live.blockCount()));
    QTextCursor cursor(live.findBlockByNumber(live.blockCount() / 3));
    cursor.insertText(QStringLiteral("w"));
    EXPECT_EQ(cache.pageStarts(), paginate(live));
    EXPECT_LT(cache.walkedBlocks(), std::size_t(live.blockCount()) / 4);
}
