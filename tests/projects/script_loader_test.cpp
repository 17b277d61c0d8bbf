/*
 * Opens scripts through a ScriptLoader and checks what then reaches the script store, the project
 * store, the UI and the caller's callback. The fixture writes one project with two scripts to the
 * database, then builds a ProjectsRun over it and loads the project tree. Opening a script just
 * queues the read, so a test first calls openScript() or loadAndActivateScript(), then
 * scheduler.runDue(), and after that looks at the result. The tests cover a plain load, a load
 * overtaken by another, a caller's own token, failing loads and the switch away from an open
 * script.
 */
#include "common/log.h"
#include "projects/projects_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");
const QString CURSOR = QStringLiteral("{\"anchorPath\":[0,0],\"anchorOffset\":2,\"focusPath\":[0,0],\"focusOffset\":2}");

// Builds the editor's JSON with one action paragraph per repeat. The words go in unescaped, so
// they must not contain quotes or backslashes.
QString documentWith(const QString& words, int repeat = 1)
{
    QString blocks;
    for (int i = 0; i < repeat; ++i) {
        // The comma goes before the second and later blocks, so repeat = 1 gives none and repeat =
        // 3 gives two. A trailing one would make the JSON invalid.
        if (i)
            blocks += ',';
        blocks += QStringLiteral("{\"children\":[{\"detail\":0,\"format\":0,\"mode\":\"normal\",\"style\":\"\",\"text\":\"%1\","
                                 "\"type\":\"text\",\"version\":1}],\"direction\":\"ltr\",\"format\":\"\",\"indent\":0,"
                                 "\"type\":\"script-paragraph\",\"version\":1,\"scriptType\":\"action\"}")
                      .arg(words);
    }
    return QStringLiteral("{\"root\":{\"children\":[%1],\"direction\":\"ltr\",\"format\":\"\",\"indent\":0,"
                          "\"type\":\"root\",\"version\":1}}")
        .arg(blocks);
}

class ScriptLoaderTest : public ::testing::Test, public RecordServicesFixture {
protected:
    // The rows have to be written before loadProjectsFromDB(), because the loader looks a script
    // up in the loaded tree before it reads the record.
    void SetUp() override
    {
        putProject("project-1", "P", true, USER);
        putScript("script-a", "Alpha", "project-1");
        putScript("script-b", "Beta", "project-1");
        // Two hundred paragraphs make a long text, so the load has to bring back more than a short
        // string. Script-a also gets a cursor, while script-b below is saved without one.
        content.saveScript(Record{{"id", "script-a"}, {"content", documentWith("Alpha text", 200)}, {"cursorPosition", CURSOR}});
        content.saveScript(Record{{"id", "script-b"}, {"content", documentWith("Beta text")}});
        // The character belongs to script-b, and the scene refers to it by id alone.
        putEntity(Collection::Characters, "char-1", "ANN", "script-b");
        putScene("scene-1", "script-b", 2, {"char-1"});
        r = std::make_unique<ProjectsRun>(*this, USER);
        r->projects.loadProjectsFromDB(USER);
    }

    // Being a member of the derived class, it is destroyed before the fixture's services that it
    // was built on.
    std::unique_ptr<ProjectsRun> r;
};

TEST_F(ScriptLoaderTest, OpeningAScriptHandsItsTextCursorAndRecordsToTheEditor)
{
    QSignalSpy started(&r->loader, &ScriptLoader::versionTrackingStartRequested);
    std::optional<ScriptLoadResult> result;
    r->loader.openScript("script-a", [&](const ScriptLoadResult& res) { result = res; });
    // The flag is set inside openScript() itself, before any data has been read.
    EXPECT_TRUE(r->scriptStore.isLoadingScript());
    EXPECT_FALSE(result); // the data is read on the next turn of the event loop
    scheduler.runDue();

    // Stops the test here if the callback did not run, since the lines below dereference the
    // optional.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(r->scriptStore.activeScriptId(), "script-a");
    EXPECT_EQ(r->scriptStore.editorContent(), documentWith("Alpha text", 200)); // decompressed
    EXPECT_EQ(r->scriptStore.cursorPosition(), CURSOR);
    EXPECT_FALSE(r->scriptStore.isLoadingScript());
    EXPECT_EQ(r->projects.activeItemId(), "script-a");
    EXPECT_EQ(r->ui.scriptViewShown, 1);
    EXPECT_EQ(started.count(), 1);
    // Without a title page record the default one carries the script's title.
    EXPECT_EQ(r->loader.openedScript()->titlePage, (TitlePage{"Alpha", "", "", "", "", "", ""}));
    ASSERT_TRUE(r->scriptStore.titlePage());
    EXPECT_EQ(r->scriptStore.titlePage()->title, QStringLiteral("Alpha")) << "the editor state gets it too";
}

TEST_F(ScriptLoaderTest, OpenedScriptCarriesScenesCharactersAndTitlePage)
{
    metadata.saveMetadata(Record{{"id", "metadata-script-b"}, {"scriptId", "script-b"}, {"title", "BETA"},
                                 {"author", "Ann"}, {"writtenBy", "Bob"}, {"draftDate", "May"}});
    r->loader.openScript("script-b");
    scheduler.runDue();
    const OpenedScript& opened = *r->loader.openedScript();
    // TitlePage is filled by position: writtenBy "Bob" comes second, author "Ann" third and
    // draftDate "May" sixth. Fields that the record lacks come out as empty strings.
    EXPECT_EQ(opened.titlePage, (TitlePage{"BETA", "Bob", "Ann", "", "", "May", ""}));
    ASSERT_EQ(opened.scenes.size(), 1u);
    // The stored scene holds just "char-1", so the name shows that the loader resolved the id to
    // the character record.
    EXPECT_EQ(opened.scenes[0].characters.at(0).name, "ANN");
    ASSERT_EQ(r->scriptStore.characters().size(), 1);
    EXPECT_EQ(r->scriptStore.characters()[0].name, "ANN");
    EXPECT_FALSE(r->scriptStore.cursorPosition());
}

TEST_F(ScriptLoaderTest, OpeningBBeforeAHasLoadedShowsOnlyB)
{
    std::optional<ScriptLoadResult> first;
    std::optional<ScriptLoadResult> second;
    QStringList activeIds;
    QObject::connect(&r->scriptStore, &ScriptStore::activeScriptIdChanged,
                     [&](const std::optional<QString>& id) { activeIds.append(id.value_or("<none>")); });
    LogCapture logs;
    // Both loads are queued before the scheduler runs, so the first one finds itself out of date
    // when its turn comes.
    r->loader.openScript("script-a", [&](const ScriptLoadResult& res) { first = res; });
    r->loader.openScript("script-b", [&](const ScriptLoadResult& res) { second = res; });
    scheduler.runDue();

    // A cancelled load still answers its callback, so a caller waiting for the result is not left
    // hanging.
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(first->success);
    EXPECT_TRUE(second->success);
    // One single change is expected: script-a must not become active even for a moment.
    EXPECT_EQ(activeIds, QStringList{"script-b"});
    EXPECT_EQ(r->scriptStore.editorContent(), documentWith("Beta text"));
    EXPECT_FALSE(r->scriptStore.isLoadingScript());
    EXPECT_TRUE(logs.contains("[ScriptLoader] Script load cancelled - user switched to another script"));
}

TEST_F(ScriptLoaderTest, ACallersOwnTokenDecidesTooAndNoTokenNeverCancels)
{
    // The token is shared with the loader, which still sees a change made after the call. Once
    // current names another script, the queued load ends as cancelled.
    auto token = std::make_shared<ScriptLoadToken>();
    token->current = "script-a";
    std::optional<ScriptLoadResult> result;
    r->loader.loadAndActivateScript("script-a", token, [&](const ScriptLoadResult& res) { result = res; });
    token->current = "script-b"; // the user moved on elsewhere
    scheduler.runDue();
    EXPECT_TRUE(result->cancelled);
    EXPECT_FALSE(r->scriptStore.activeScriptId());

    // The same optional is reused. It still holds the cancelled result, so success can only turn
    // true if this second callback runs.
    r->loader.loadAndActivateScript("script-a", nullptr, [&](const ScriptLoadResult& res) { result = res; });
    scheduler.runDue();
    EXPECT_TRUE(result->success);
}

TEST_F(ScriptLoaderTest, FailuresLeaveTheEditorAsItWas)
{
    // One failing load: arrange breaks the data, and the rest says what to open and which error
    // and log line must come out.
    struct Case {
        const char* name;
        std::function<void(ScriptLoaderTest&)> arrange;
        QString scriptId;
        QString error;
        QString log;
    };
    // The cases run in order on one fixture and their damage adds up: script-b stays deleted in
    // the third case, which therefore opens script-a.
    const Case cases[] = {
        {"not in the tree", [](ScriptLoaderTest&) {}, "script-x", "Script not found",
         "[ScriptLoader] Script metadata not found for ID: script-x"},
        {"record gone", [](ScriptLoaderTest& t) { t.db->remove(Collection::Scripts, "script-b"); }, "script-b",
         "Script document not found", "[ScriptLoader] Script document not found for ID: script-b"},
        {"unreadable text",
         [](ScriptLoaderTest& t) {
             // SetUp saved this text through the content store. The caches are emptied so that the
             // load has to read the damaged field written next.
             t.content.clearCaches();
             t.db->setFields(Collection::Scripts, "script-a", Record{{"content", "\x02garbage"}});
         },
         "script-a", "Failed to decompress content for script script-a",
         "[ScriptLoader] Error loading script: Failed to decompress content for script script-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        LogCapture logs;
        std::optional<ScriptLoadResult> result;
        r->loader.openScript(c.scriptId, [&](const ScriptLoadResult& res) { result = res; });
        scheduler.runDue();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->success);
        // A failure is reported apart from a cancellation, so callers can tell an error from a
        // user who moved on.
        EXPECT_FALSE(result->cancelled);
        EXPECT_EQ(result->error, c.error);
        EXPECT_TRUE(logs.contains(c.log)) << logs.lines().join('\n').toStdString();
        EXPECT_FALSE(r->scriptStore.activeScriptId());
        EXPECT_FALSE(r->scriptStore.isLoadingScript());
    }
    // Script-a still exists although its text can no longer be read: the check does not look at
    // the content.
    EXPECT_TRUE(r->loader.scriptExists("script-a"));
    EXPECT_FALSE(r->loader.scriptExists("script-x"));
}

TEST_F(ScriptLoaderTest, SwitchingScriptsClosesTheVersionTrackingOfTheOpenOne)
{
    r->loader.openScript("script-a");
    scheduler.runDue();
    QSignalSpy stopped(&r->loader, &ScriptLoader::versionTrackingStopRequested);
    r->loader.openScript("script-b");
    // Checked before runDue(): the stop request goes out during openScript(), ahead of the new
    // script's load.
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.at(0).at(0).toString(), "script-a");
    scheduler.runDue();
    EXPECT_EQ(r->loader.openedScript()->scriptId, "script-b");

    // Closing the editor forgets the opened script's data.
    r->projects.deleteScript("script-b", "project-1");
    EXPECT_FALSE(r->loader.openedScript());
}

} // namespace
