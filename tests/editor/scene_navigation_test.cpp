/*
 * Tests how scenes are found, moved, followed and replaced in a screenplay text, and how the scene
 * and outline lists in the store keep up with it. The fixture loads blocks into a document and
 * derives the store's lists from the same blocks, so both sides agree when a test starts. Free
 * functions such as moveSceneBlock are tried on the document alone; SceneNavigation is then tried
 * on store, document and scheduler together. A scene is its heading and everything up to the next
 * heading that is not blank, and text above the first heading belongs to no scene block.
 */
#include "editor/scene_navigation.h"

#include "common/error.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "editor/editor_session.h"
#include "editor/entity_apply.h"
#include "editor/entity_extraction.h"
#include "editor/screenplay_document.h"
#include "editor/script_store.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// These builders let a test write a document as a flat list, in which the place of a block,
// counted from zero, is its block number in the text document.
Block H(const QString& text) { return Block::makeElement(QStringLiteral("heading"), text); }
Block A(const QString& text) { return Block::makeElement(QStringLiteral("action"), text); }
Block O(const QString& text) { return Block::makeOutline(1, text); }

// One line per block: "h:INT. A", "a:text", "o:# ACT".
QStringList shape(const ScreenplayDocument& doc)
{
    QStringList lines;
    for (const Block& b : doc.toDocument().blocks) {
        // The tag is the first letter of the script type, so a blank heading gives "h:". Outline
        // blocks are told apart by their kind, and two script types with the same first letter
        // would look alike here.
        const QString tag = b.kind == Block::Kind::Outline ? QStringLiteral("o") : b.scriptType.left(1);
        lines << tag + QLatin1Char(':') + b.text();
    }
    return lines;
}

class SceneNavigationTest : public ::testing::Test {
protected:
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    ScreenplayDocument doc{scheduler};

    // The lists are derived once, from the blocks given. Nothing in the fixture derives them again
    // after an edit, so a test that needs fresh lists calls calculateEntities itself.
    void load(std::vector<Block> blocks)
    {
        Document d;
        d.blocks = std::move(blocks);
        doc.setDocument(d);
        store.setActiveScriptId(QStringLiteral("s1"));
        // Scene ids are built from the script id, so this has to be the id that was made active
        // above.
        const ScriptEntities e = calculateEntities(d, QStringLiteral("s1"));
        store.setScenes(e.scenes);
        store.setOutlines(e.outlines);
    }

    void cursorInBlock(int block)
    {
        // An equal anchor and position make a plain cursor. A block number past the end gives an
        // invalid block whose position is 0, which would quietly put the cursor at the start of
        // the text.
        const int pos = doc.textDocument()->findBlockByNumber(block).position();
        doc.setSelection(pos, pos);
    }
};

TEST(HeadingParts, SplitsTypeLocationTimeAndMetadata)
{
    struct Case {
        const char* title;
        HeadingParts parts;
    };
    // The time is what follows the last dash with spaces around it, so "CITY STREET - NIGHT -
    // LATER" keeps its first dash in the location and CAR-PARK is not split. A type counts only in
    // upper case and loses its final dot. Empty brackets hold no metadata and stay in the
    // location.
    const Case cases[] = {
        {"INT. KITCHEN - DAY", {"INT", "KITCHEN", "DAY", ""}},
        {"INT./EXT. CAR - NIGHT (FLASHBACK)", {"INT./EXT", "CAR", "NIGHT", "FLASHBACK"}},
        {"int. kitchen - day", {"", "int. kitchen", "day", ""}},
        {"Int. Kitchen - Day", {"", "Int. Kitchen", "Day", ""}},
        {"EXT. CITY STREET - NIGHT - LATER", {"EXT", "CITY STREET - NIGHT", "LATER", ""}},
        {"  EXT HOUSE [ DREAM ]  ", {"EXT", "HOUSE", "", "DREAM"}},
        {"I/E. CAR-PARK - DUSK", {"I/E", "CAR-PARK", "DUSK", ""}},
        {"ИНТ. КУХНЯ - ДЕНЬ", {"ИНТ", "КУХНЯ", "ДЕНЬ", ""}},
        {"KITCHEN", {"", "KITCHEN", "", ""}},
        {"INT.", {"INT", "", "", ""}},
        {"INT. HALL ()", {"INT", "HALL ()", "", ""}},
        {"   ", {"", "", "", ""}},
    };
    // The titles are byte strings, one of them Cyrillic, so they have to be decoded as UTF-8
    // before splitting.
    for (const Case& c : cases)
        EXPECT_EQ(splitHeading(QString::fromUtf8(c.title)), c.parts) << c.title;
}

TEST_F(SceneNavigationTest, MovingSceneZeroBelowSceneTwoTakesTheActWithSceneOne)
{
    load({H("INT. A - DAY"), A("a"), H("INT. B - DAY"), O("# ACT TWO"), A("b"), H("INT. C - DAY"), A("c")});

    // Scenes and outlines share one running order that skips action blocks: A 0, B 1, the act 2, C
    // 3. The act stands below heading B and so travels with B. Once A has gone last the order is B
    // 0, act 1, C 2, A 3.
    const SceneLists lists = reorderSceneLists(store.scenes(), store.outlines(), 0, 2);
    QStringList titles;
    for (const SceneEntity& s : lists.scenes)
        titles << QStringLiteral("%1 %2 @%3").arg(s.number).arg(s.title).arg(s.documentOrder);
    EXPECT_EQ(titles, (QStringList{"1 INT. B - DAY @0", "2 INT. C - DAY @2", "3 INT. A - DAY @3"}));
    ASSERT_EQ(lists.outlines.size(), 1);
    EXPECT_EQ(lists.outlines[0].documentOrder, 1);

    // The lists were reordered without touching the text. Here the text is moved on its own, so
    // that the two results can be compared.
    ASSERT_TRUE(moveSceneBlock(doc, 0, 2));
    EXPECT_EQ(shape(doc), (QStringList{"h:INT. B - DAY", "o:# ACT TWO", "a:b", "h:INT. C - DAY", "a:c",
                                       "h:INT. A - DAY", "a:a"}));
    // The lists a fresh derivation gives of the moved text agree with the renumbered lists.
    const ScriptEntities again = calculateEntities(doc.toDocument(), QStringLiteral("s1"));
    ASSERT_EQ(again.scenes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.scenes[i].title, lists.scenes[i].title);
        EXPECT_EQ(again.scenes[i].documentOrder, lists.scenes[i].documentOrder);
    }
    EXPECT_EQ(again.outlines[0].documentOrder, lists.outlines[0].documentOrder);
}

TEST_F(SceneNavigationTest, TextBeforeTheFirstHeadingNeverMoves)
{
    struct Case {
        int from, to;
        QStringList expected;
    };
    const QStringList pre{"o:# TITLE", "a:notes"};
    // The target is the index the scene has after the move, whichever way it goes. Swapping
    // neighbours therefore gives one result from both sides: 1 to 0 and 0 to 1 expect the same
    // text.
    const Case cases[] = {
        {0, 2, pre + QStringList{"h:INT. B", "a:b", "h:INT. C", "h:INT. A", "a:a", "h:", "a:a2"}},
        {2, 0, pre + QStringList{"h:INT. C", "h:INT. A", "a:a", "h:", "a:a2", "h:INT. B", "a:b"}},
        {1, 0, pre + QStringList{"h:INT. B", "a:b", "h:INT. A", "a:a", "h:", "a:a2", "h:INT. C"}},
        {0, 1, pre + QStringList{"h:INT. B", "a:b", "h:INT. A", "a:a", "h:", "a:a2", "h:INT. C"}},
        {2, 1, pre + QStringList{"h:INT. A", "a:a", "h:", "a:a2", "h:INT. C", "h:INT. B", "a:b"}},
    };
    // A move changes the document, so each case loads it afresh.
    for (const Case& c : cases) {
        // The blank heading is no scene: it travels inside scene A's block.
        load({O("# TITLE"), A("notes"), H("INT. A"), A("a"), H(""), A("a2"), H("INT. B"), A("b"), H("INT. C")});
        ASSERT_TRUE(moveSceneBlock(doc, c.from, c.to));
        EXPECT_EQ(shape(doc), c.expected) << c.from << " to " << c.to;
    }
}

TEST_F(SceneNavigationTest, MoveRefusesIndexesOutsideTheScenesAndIgnoresItsOwnPosition)
{
    // Two scenes make 0 and 1 the valid indexes, so 2 is the first one refused.
    load({A("notes"), H("INT. A"), H("INT. B")});
    const QStringList before = shape(doc);
    LogCapture logs;
    EXPECT_FALSE(moveSceneBlock(doc, 0, 2));
    EXPECT_TRUE(logs.contains(QStringLiteral("SceneReorderPlugin: Index out of bounds")));
    // A move to its own place reports success but must not edit: the unchanged revision shows that
    // nothing was rewritten, which equal text alone would not.
    const quint64 revision = doc.revision();
    EXPECT_TRUE(moveSceneBlock(doc, 1, 1));
    EXPECT_EQ(doc.revision(), revision);
    EXPECT_EQ(shape(doc), before);
}

TEST_F(SceneNavigationTest, MoveUpdatesListsRecordsAndTextInOneTaggedUpdate)
{
    load({H("INT. A"), A("a"), H("INT. B"), O("# ACT"), H("INT. C")});
    SceneNavigation nav(store, doc, scheduler);
    QList<SceneEntity> saved;
    nav.setMovedScenesSaver([&](const QString& scriptId, const QList<SceneEntity>& scenes) {
        EXPECT_EQ(scriptId, QStringLiteral("s1"));
        saved = scenes;
    });
    QStringList tags;
    int updates = 0;
    // Updates that leave the document unchanged, such as a cursor move, are not counted, so the
    // count of one below speaks of text edits.
    doc.addUpdateListener([&](const EditorUpdate& u) {
        if (u.documentChanged) {
            ++updates;
            tags = u.tags;
        }
    });
    QSignalSpy focus(&nav, &SceneNavigation::focusRequested);
    LogCapture logs;

    nav.moveScene(0, 2);

    EXPECT_EQ(updates, 1);
    EXPECT_EQ(tags, QStringList{TAG_SCENE_REORDER});
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[2].title, QStringLiteral("INT. A"));
    EXPECT_EQ(saved[2].number, 3);
    EXPECT_EQ(store.scenes(), saved);
    // The act had order 2, after A and B. With A moved to the end only B stands before it, so it
    // becomes 1.
    EXPECT_EQ(store.outlines()[0].documentOrder, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("Reordered scenes saved to database")));
    EXPECT_EQ(focus.count(), 1);
    // The cursor sits at the start of the moved heading.
    EXPECT_EQ(doc.blockAtCursor().text(), QStringLiteral("INT. A"));
    EXPECT_EQ(doc.selection().position(), doc.blockAtCursor().position());

    // A failing save is logged; the text still moves.
    nav.setMovedScenesSaver([](const QString&, const QList<SceneEntity>&) { throw Error(QStringLiteral("disk")); });
    // The first move left the scenes as B, C, A, so going from 2 to 0 brings A back to the top.
    nav.moveScene(2, 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("Error saving reordered scenes: disk")));
    // The saving flag has to be cleared when the saver throws as well, or the navigation would go
    // on reporting a save in progress.
    EXPECT_FALSE(nav.isSavingEntities());
    EXPECT_EQ(shape(doc).first(), QStringLiteral("h:INT. A"));
}

TEST_F(SceneNavigationTest, ActiveSceneFollowsTheCursorWhileScrollSyncIsOn)
{
    load({A("notes"), H("INT. A"), A("a"), H("  "), A("a2"), H("INT. B"), A("b")});
    cursorInBlock(0);
    SceneNavigation nav(store, doc, scheduler);
    // The first calculation waits for the scheduler. The cursor moves further down are answered
    // without advancing it.
    EXPECT_FALSE(nav.activeSceneId());
    scheduler.advance(10);
    // Above the first heading the first scene is the active one.
    EXPECT_EQ(nav.activeSceneId(), store.scenes()[0].id);

    // The spy starts after the first calculation, so it counts just the changes made from here on.
    QSignalSpy changes(&nav, &SceneNavigation::activeSceneIdChanged);
    cursorInBlock(4); // after the blank heading: still scene A
    EXPECT_EQ(nav.activeSceneId(), store.scenes()[0].id);
    EXPECT_EQ(changes.count(), 0);
    cursorInBlock(6);
    EXPECT_EQ(nav.activeSceneId(), store.scenes()[1].id);
    EXPECT_EQ(changes.count(), 1);

    // Switching off clears the active scene at once and cursor moves no longer set one. Switching
    // on again works from where the cursor stands by then, block 1, without waiting for another
    // move.
    nav.setScrollSyncEnabled(false);
    EXPECT_FALSE(nav.activeSceneId());
    cursorInBlock(1);
    EXPECT_FALSE(nav.activeSceneId());
    nav.setScrollSyncEnabled(true);
    EXPECT_EQ(nav.activeSceneId(), store.scenes()[0].id);

    // The text still has its headings, but without scenes in the store there is no id to give.
    store.setScenes({});
    EXPECT_FALSE(nav.activeSceneId());
}

TEST_F(SceneNavigationTest, GoToScenePutsTheCursorAtItsHeadingAndAsksForTheTop)
{
    load({A("notes"), H(""), H("INT. A"), A("a"), H("INT. B"), A("b")});
    SceneNavigation nav(store, doc, scheduler);
    QSignalSpy scroll(&nav, &SceneNavigation::scrollToTopRequested);

    ASSERT_TRUE(nav.goToScene(store.scenes()[1].id));
    // Scene 1 is the third heading in the text, at block 4, because the blank heading at block 1
    // is not counted.
    const int pos = doc.textDocument()->findBlockByNumber(4).position();
    EXPECT_EQ(doc.selection().position(), pos);
    ASSERT_EQ(scroll.count(), 1);
    EXPECT_EQ(scroll.at(0).at(0).toInt(), pos);

    LogCapture logs;
    EXPECT_FALSE(nav.goToScene(QStringLiteral("scene-gone")));
    EXPECT_TRUE(logs.contains(QStringLiteral("NavigationPlugin: Scene not found")));
    // A scene record whose heading has gone from the text (the lists are not rebuilt yet).
    load({H("INT. A")});
    Document twoScenes;
    twoScenes.blocks = {H("INT. A"), H("INT. B")};
    // The store now knows a second scene that the text lacks. Its id is found but its heading is
    // not, which is a different failure from an unknown id and logs a different message.
    store.setScenes(calculateEntities(twoScenes, QStringLiteral("s1")).scenes);
    EXPECT_FALSE(nav.goToScene(store.scenes()[1].id));
    EXPECT_TRUE(logs.contains(QStringLiteral("NavigationPlugin: Target node not found in editor for scene index")));
}

TEST_F(SceneNavigationTest, GeneratedLinesAppendOrReplaceOneSceneBlock)
{
    const QList<GeneratedLine> lines{{"heading", "INT. NEW - DAY"}, {"action", "New."}, {"action", ""}};
    struct Case {
        const char* name;
        int regenerate; // -1: append
        QStringList expected;
    };
    // Replacing covers the whole scene block. For scene 0 that is "INT. A" and "a", up to the next
    // heading; for the last scene it runs to the end of the document, b2 included. The empty
    // generated line stays as an empty action block.
    const Case cases[] = {
        {"append", -1, {"a:notes", "h:INT. A", "a:a", "h:INT. B", "a:b", "a:b2", "h:INT. NEW - DAY", "a:New.", "a:"}},
        {"middle", 0, {"a:notes", "h:INT. NEW - DAY", "a:New.", "a:", "h:INT. B", "a:b", "a:b2"}},
        {"last", 1, {"a:notes", "h:INT. A", "a:a", "h:INT. NEW - DAY", "a:New.", "a:"}},
    };
    for (const Case& c : cases) {
        load({A("notes"), H("INT. A"), A("a"), H("INT. B"), A("b"), A("b2")});
        SceneNavigation nav(store, doc, scheduler);
        QSignalSpy inserted(&nav, &SceneNavigation::generatedBlocksInserted);
        if (c.regenerate < 0)
            nav.appendGeneratedScenes(lines);
        else
            ASSERT_TRUE(nav.regenerateScene(store.scenes()[c.regenerate].id, lines));
        EXPECT_EQ(shape(doc), c.expected) << c.name;
        ASSERT_EQ(inserted.count(), 1) << c.name;
        // The signal carries a block number, not a text position, and it points at the first
        // generated block.
        EXPECT_EQ(doc.textDocument()->findBlockByNumber(inserted.at(0).at(0).toInt()).text(),
                  QStringLiteral("INT. NEW - DAY"))
            << c.name;
    }

    LogCapture logs;
    SceneNavigation nav(store, doc, scheduler);
    EXPECT_FALSE(nav.regenerateScene(QStringLiteral("scene-x"), lines));
    EXPECT_TRUE(logs.contains(QStringLiteral("[AIPlugin] Scene scene-x not found for regeneration")));
}

TEST_F(SceneNavigationTest, RegeneratingTheOnlySceneOfADocumentReplacesEverything)
{
    load({H("INT. A"), A("a")});
    SceneNavigation nav(store, doc, scheduler);
    ASSERT_TRUE(nav.regenerateScene(store.scenes()[0].id, {{"heading", "INT. B"}}));
    // A text document keeps at least one block, so this also checks that no empty remainder is
    // left beside the new heading.
    EXPECT_EQ(shape(doc), QStringList{"h:INT. B"});
}

} // namespace

namespace {

// Comment scene links, the active scene and the scene blocks all skip the same blank headings, so a
// comment, the highlight and a move agree on which scene text belongs to.
TEST(BlankHeadings, EveryMappingSkipsThem)
{
    Document d;
    d.blocks = {A("notes"), H("INT. A"), Block::makeElement(QStringLiteral("heading"), QStringLiteral(" ")), A("x"),
                H("INT. B"), A("y")};
    // Blocks 3 and 5 have their text replaced by a comment, one below the blank heading and one in
    // scene B.
    d.blocks[3].children = {InlineNode::makeComment(QStringLiteral("after blank"), QStringLiteral("c1"))};
    d.blocks[5].children = {InlineNode::makeComment(QStringLiteral("in B"), QStringLiteral("c2"))};
    const QHash<QString, int> links = commentSceneIndexes(d);
    // The default of -1 keeps a missing link apart from a link to scene 0.
    EXPECT_EQ(links.value(QStringLiteral("c1"), -1), 0);
    EXPECT_EQ(links.value(QStringLiteral("c2"), -1), 1);

    ManualScheduler clock;
    ScreenplayDocument doc{clock};
    doc.setDocument(d);
    EXPECT_EQ(sceneIndexOfBlock(*doc.textDocument(), 3), 0);
    EXPECT_EQ(sceneIndexOfBlock(*doc.textDocument(), 5), 1);
    // Text above the first heading has no scene here, whereas SceneNavigation makes the first
    // scene active for a cursor placed there.
    EXPECT_EQ(sceneIndexOfBlock(*doc.textDocument(), 0), -1);
    EXPECT_EQ(calculateEntities(d, QStringLiteral("s")).scenes.size(), 2);
}

} // namespace
