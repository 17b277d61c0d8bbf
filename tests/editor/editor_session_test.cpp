/*
 * Drives an editing session with a store, a hand-moved clock and a recording writer, and checks
 * what is written, when, and with which content. An edit goes into the session's document, waits
 * on a scheduler timer and reaches the writer, which stamps it with the clock's time, so delays
 * are asserted to the millisecond. Other tests cover loading, cursor restoring, imports, retries
 * after failed writes and the derived character list. The last fixture adds a real journal in a
 * temporary directory and reads its file back.
 */
#include "editor/editor_session.h"
#include "editor/cursor_paths.h"
#include "editor/script_content_writer.h"
#include "editor/script_store.h"
#include "editor/text_properties.h"
#include "storage/script_journal.h"

#include "common/constants.h"
#include "common/error.h"
#include "common/log.h"
#include "common/scheduler.h"

#include <QTextBlock>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// One recorded call with its arrival time. Cursor saves use it too: content then holds the cursor
// JSON and extract is false.
struct Write {
    qint64 at;
    QString scriptId;
    QString content;
    bool extract;
};

class RecordingWriter final : public ScriptContentWriter {
public:
    explicit RecordingWriter(const Clock& clock) : m_clock(clock) {}
    // A failure throws before anything is recorded, so writes holds only saves that succeeded and
    // attempts only the times of those that threw.
    void saveScriptContent(const QString& id, const QString& content, bool extract) override
    {
        if (failNext || failures > 0) {
            failNext = false;
            --failures;
            attempts.push_back(m_clock.nowMs());
            throw Error(QStringLiteral("disk full"));
        }
        writes.push_back({m_clock.nowMs(), id, content, extract});
    }
    void saveCursorPosition(const QString& id, const QString& cursor) override
    {
        cursors.push_back({m_clock.nowMs(), id, cursor, false});
    }
    ScriptJournal* journal() override { return journalToUse; }
    ScriptJournal* journalToUse = nullptr;
    std::vector<Write> writes;
    std::vector<Write> cursors;
    bool failNext = false;
    int failures = 0;              // this many writes fail in a row
    std::vector<qint64> attempts; // when the failed ones were tried

private:
    const Clock& m_clock;
};

// The heading has 16 characters, so the second block starts at position 17. The import test
// expects a copy with one text replaced to come back character for character, so keep this in the
// exact form the serializer writes.
const QString kSample = QStringLiteral(
    R"({"root":{"children":[)"
    R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"INT. HOUSE - DAY","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"heading"},)"
    R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"Rain on the glass.","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"})"
    R"(],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})");

class SessionTest : public ::testing::Test {
protected:
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    // Must stay below scheduler: members are constructed in declaration order, and the writer
    // keeps a reference to it as its clock.
    RecordingWriter writer{scheduler};

    // The store has to hold the script before the session is built over it. The clock is not
    // advanced here, so callers do that themselves to let the opening work finish.
    std::unique_ptr<EditorSession> open(const QString& id, const QString& content, std::optional<QString> cursor = {})
    {
        store.setActiveScript(id, content, cursor);
        auto s = std::make_unique<EditorSession>(store, scheduler, writer);
        return s;
    }

    // Edits through the document's update() without tags instead of sending key events. With no
    // position given, the text goes in at the current cursor, which moves on with it: "a" and then
    // "b" give "abINT".
    static void type(EditorSession& s, const QString& text, int position = -1)
    {
        s.document().update({}, [&](QTextCursor& c) {
            if (position >= 0)
                c.setPosition(position);
            c.insertText(text);
        });
    }
};

TEST_F(SessionTest, OpeningNeverWritesAndKeystrokesAreWrittenAtMostTwoSecondsLate)
{
    auto s = open("script-1", kSample);
    scheduler.advance(10'000);
    EXPECT_TRUE(writer.writes.empty()) << "opening a script must not write it";
    EXPECT_TRUE(s->isLoaded());

    // Ten keys 500 ms apart: each write comes 2000 ms after the first key it did not have yet, so the
    // wait never grows with the typing.
    const qint64 first = scheduler.nowMs();
    // The keys fall at 0, 500, ... 4500. The write at 2000 runs inside advance(), before the key
    // of that same millisecond, so it holds four keys. The key at 2000 then starts the next wait,
    // giving 4000, and the key at 4000 gives 6000.
    for (int i = 0; i < 10; ++i) {
        type(*s, QStringLiteral("x"), 3);
        scheduler.advance(500);
    }
    scheduler.advance(10'000);
    std::vector<qint64> at;
    for (const Write& w : writer.writes)
        at.push_back(w.at - first);
    EXPECT_EQ(at, (std::vector<qint64>{2000, 4000, 6000}));
    ASSERT_EQ(writer.writes.size(), 3u);
    EXPECT_TRUE(writer.writes[2].extract);
    EXPECT_TRUE(writer.writes[2].content.contains("INTxxxxxxxxxx. HOUSE"));
    EXPECT_EQ(store.editorContent(), writer.writes[2].content);
}

TEST_F(SessionTest, SavingIndicatorStaysOnAtLeast300ms)
{
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    QList<std::pair<qint64, bool>> changes;
    QObject::connect(&store, &ScriptStore::isSavingScriptChanged,
                     [&](bool on) { changes.append({scheduler.nowMs(), on}); });
    type(*s, "a");
    scheduler.advance(5000);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0].second);
    EXPECT_FALSE(changes[1].second);
    // The writer returns without the clock moving, so the whole 300 ms is the minimum time the
    // indicator is held on.
    EXPECT_EQ(changes[1].first - changes[0].first, 300);
}

TEST_F(SessionTest, SceneReorderIsWrittenAtOnceWithoutExtractionAndDropsThePendingChange)
{
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    type(*s, "typed ");
    s->document().update({TAG_SCENE_REORDER}, [](QTextCursor& c) {
        c.movePosition(QTextCursor::End);
        c.insertText(" moved");
    });
    // The clock has not moved since the reorder, so this write happened inside update() itself.
    // The later advance shows that the timer started by the typing adds no second write.
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_FALSE(writer.writes[0].extract);
    EXPECT_TRUE(writer.writes[0].content.contains("typed ")) << "the reorder text holds the pending change";
    scheduler.advance(5000);
    EXPECT_EQ(writer.writes.size(), 1u);
}

TEST_F(SessionTest, EmptyContentOpensAsOneEmptyActionElement)
{
    auto s = open("script-new", QString());
    scheduler.advance(100);
    EXPECT_EQ(s->document().serialize(),
              R"({"root":{"children":[{"children":[],"direction":null,"format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"}],"direction":null,"format":"","indent":0,"type":"root","version":1}})");
    EXPECT_EQ(s->document().selection().position(), 0);
    scheduler.advance(10'000);
    EXPECT_TRUE(writer.writes.empty());
    type(*s, "Hello");
    scheduler.advance(2000);
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_TRUE(writer.writes[0].content.contains(R"("direction":"ltr")")) << "typing sets the direction";
}

TEST_F(SessionTest, PlaceholderUntilContentArrivesThenLoadedOneTurnLater)
{
    // No content at all means it has yet to arrive, unlike the empty string, which opens as an
    // empty script.
    store.setActiveScript("script-1", std::nullopt, std::nullopt);
    EditorSession s(store, scheduler, writer);
    QSignalSpy loaded(&s, &EditorSession::loaded);
    scheduler.advance(100);
    EXPECT_FALSE(s.isLoaded());
    store.setEditorContent(kSample);
    EXPECT_FALSE(s.isLoaded());
    scheduler.runDue();
    EXPECT_TRUE(s.isLoaded());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(s.document().textDocument()->blockCount(), 2);
}

// With restored false the test expects the cursor at position 0; a null log skips the log check.
struct CursorCase {
    const char* name;
    QString stored;
    bool restored;
    const char* log; // expected log fragment, or nullptr
};

class CursorRestore : public SessionTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorRestore, RestoresByPathsOrLeavesTheSelectionAndAlwaysTakesFocus)
{
    LogCapture logs;
    auto s = open("script-1", kSample, GetParam().stored);
    QSignalSpy focus(s.get(), &EditorSession::focusRequested);
    scheduler.advance(49);
    EXPECT_EQ(focus.count(), 0);
    scheduler.advance(2);
    EXPECT_EQ(focus.count(), 1);
    const QTextCursor c = s->document().selection();
    if (GetParam().restored) {
        // Path [1,0] names the first child of the second block. That block starts at 17, so
        // offsets 5 and 8 select from 22 to 25.
        EXPECT_EQ(c.anchor(), s->document().textDocument()->findBlockByNumber(1).position() + 5);
        EXPECT_EQ(c.position(), s->document().textDocument()->findBlockByNumber(1).position() + 8);
    } else {
        EXPECT_EQ(c.position(), 0);
    }
    if (GetParam().log) {
        EXPECT_TRUE(logs.contains(QString::fromUtf8(GetParam().log))) << logs.lines().join('\n').toStdString();
    }
    scheduler.advance(5000);
    EXPECT_TRUE(writer.cursors.empty()) << "restoring is not a move to write back";
}

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const CursorCase& c, std::ostream* os)
{
    *os << c.name;
}

// The two path cases fail differently: [7,0] asks for an eighth block where there are two, and
// [1,0,0] tries to go below a text node. The names become test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorRestore,
    ::testing::Values(
        CursorCase{"valid", R"({"anchorPath":[1,0],"anchorOffset":5,"focusPath":[1,0],"focusOffset":8})", true, nullptr},
        CursorCase{"pathPastTheEndOfAShortenedDocument",
                   R"({"anchorPath":[7,0],"anchorOffset":1,"focusPath":[7,0],"focusOffset":1})", false,
                   "[CursorPositionPlugin] Could not restore cursor - nodes not found at saved paths"},
        CursorCase{"pathThroughATextNode", R"({"anchorPath":[1,0,0],"anchorOffset":1,"focusPath":[1,0],"focusOffset":1})",
                   false, "[CursorPositionPlugin] Could not restore cursor - nodes not found at saved paths"},
        CursorCase{"notJson", "{oops", false, "[CursorPositionPlugin] Error parsing initial cursor position:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, CursorMovesAreWrittenTwoSecondsAfterTheLast)
{
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    s->document().setSelection(2, 2);
    scheduler.advance(1000);
    // Restarts the wait: the write comes 2000 ms after this move and 3000 ms after the first one.
    // Text is different, as its wait counts from the first unwritten change.
    s->document().setSelection(4, 6);
    scheduler.advance(1999);
    EXPECT_TRUE(writer.cursors.empty());
    scheduler.advance(1);
    ASSERT_EQ(writer.cursors.size(), 1u);
    EXPECT_EQ(writer.cursors[0].content, R"({"anchorPath":[0,0],"anchorOffset":4,"focusPath":[0,0],"focusOffset":6})");
    EXPECT_EQ(store.cursorPosition(), writer.cursors[0].content);
}

TEST_F(SessionTest, UnreadableStoredTextOpensReadOnlyAndIsNeverOverwritten)
{
    LogCapture logs;
    auto s = open("script-1", R"({"root":{"children":[{"type":"mystery-node","version":1}]}})");
    scheduler.advance(100);
    EXPECT_TRUE(s->isReadOnly());
    EXPECT_FALSE(store.contentLoadError().isEmpty());
    EXPECT_TRUE(s->isLoaded());
    EXPECT_TRUE(logs.contains("Failed to load editor content:"));
    type(*s, "anything");
    // Asks for a write outright, so the test covers the explicit path as well as the timers that
    // the advance below would fire.
    s->flushPendingWrites();
    scheduler.advance(5000);
    EXPECT_TRUE(writer.writes.empty());
}

TEST_F(SessionTest, ImportReplacesTheDocumentAndIsWrittenLikeAnEdit)
{
    LogCapture logs;
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    // The import is handled inside this call, with no turn of the scheduler. Whether it loads or
    // fails, the store's import content is cleared, and a failed one leaves the document as it
    // was.
    store.setImportContent(QStringLiteral("not json"));
    EXPECT_TRUE(logs.contains("[ImportPlugin] Failed to load imported content:"));
    EXPECT_FALSE(store.importContent().has_value());
    EXPECT_EQ(s->document().textDocument()->blockCount(), 2);

    const QString imported = QString(kSample).replace("Rain on the glass.", "Snow.");
    store.setImportContent(imported);
    EXPECT_TRUE(logs.contains("[ImportPlugin] Imported content loaded into editor"));
    EXPECT_FALSE(store.importContent().has_value());
    scheduler.advance(2000);
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].content, imported);
}

TEST_F(SessionTest, SwitchingScriptsWritesTheOldScriptsPendingChangeFirst)
{
    auto first = open("script-1", kSample);
    scheduler.advance(100);
    type(*first, "late words ");
    scheduler.advance(300);
    // The store already names script-2 while the old session still has a change only 300 ms old.
    // That change must go out under the session's own script id, and must not update the store's
    // text as an ordinary save does.
    store.setActiveScript("script-2", QString(), std::nullopt);
    first.reset(); // the view rebuilds the session for the new script
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].scriptId, "script-1");
    EXPECT_TRUE(writer.writes[0].content.contains("late words "));
    EXPECT_EQ(store.editorContent(), QString()) << "the new script's text in the store is left alone";
}

TEST_F(SessionTest, FailedWritesAreShownAndRetriedWithBackOffUntilOneSucceeds)
{
    LogCapture logs;
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    writer.failures = 3;
    type(*s, "a");
    const qint64 typed = scheduler.nowMs();
    scheduler.advance(2000);
    EXPECT_TRUE(logs.contains("[Script Integration] Error saving script: disk full"));
    EXPECT_EQ(store.writeHealth().problem(), std::optional<QString>("disk full"));
    EXPECT_TRUE(s->hasUnwrittenChanges());

    // Keys typed while the writes fail wait for the retry instead of adding attempts of their own.
    scheduler.advance(500);
    type(*s, "b");
    scheduler.advance(10'000);
    // Counted from the first key, attempts fail at 2000, 3000 and 5000, and the fourth succeeds at
    // 9000. The "b" typed at 2500 would be due at 4500 on its own, but no attempt appears there;
    // it travels with the write at 9000.
    const std::vector<qint64> expected = {typed + 2000, typed + 3000, typed + 5000};
    EXPECT_EQ(writer.attempts, expected) << "first retry after 1 s, then 2 s";
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].at, typed + 9000) << "then 4 s";
    EXPECT_TRUE(writer.writes[0].content.contains("abINT"));
    EXPECT_EQ(store.writeHealth().problem(), std::nullopt);
    EXPECT_FALSE(s->hasUnwrittenChanges());
    EXPECT_FALSE(store.isSavingScript());

    // Healthy again: the next failure starts from the first delay.
    writer.failures = 1;
    type(*s, "c");
    // 2000 ms to the failing write plus 1000 ms to its retry. Without a reset of the back-off the
    // retry would come later and the second write would be missing.
    scheduler.advance(2000 + 1000);
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[1].at - writer.attempts.back(), 1000);
}

// Typing without a pause is written no later than 2000 ms after the first change not yet written.
class ContinuousTyping : public SessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ContinuousTyping, IsWrittenNoLaterThanTwoSecondsAfterEachKey)
{
    const int perKey = GetParam();
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    const qint64 start = scheduler.nowMs();
    std::vector<qint64> keys;
    while (scheduler.nowMs() - start < 9000) {
        type(*s, "x", 3);
        keys.push_back(scheduler.nowMs());
        scheduler.advance(perKey);
    }
    scheduler.advance(2000);
    ASSERT_FALSE(writer.writes.empty());
    // Strictly earlier, because advance() fires a due write before the loop types the key of the
    // same millisecond. The comparison subtracts the sample's own count, since the JSON around the
    // text has an x in each "text": four in all.
    const auto typedBefore = [&](qint64 at) { return std::count_if(keys.begin(), keys.end(), [&](qint64 k) { return k < at; }); };
    for (const Write& w : writer.writes)
        EXPECT_EQ(w.content.count(u'x') - kSample.count(u'x'), typedBefore(w.at)) << "write at " << w.at - start;
    for (qint64 key : keys) {
        const auto next = std::find_if(writer.writes.begin(), writer.writes.end(), [&](const Write& w) { return w.at > key; });
        ASSERT_NE(next, writer.writes.end());
        EXPECT_LE(next->at - key, 2000) << "key at " << key - start;
    }
}

// At 500 a key falls on the very millisecond of a write and must wait for the next. At 1999 the
// second key comes 1 ms before the write at 2000 and must still be in it.
INSTANTIATE_TEST_SUITE_P(KeyIntervals, ContinuousTyping, ::testing::Values(35, 150, 500, 1999));

} // namespace

namespace {

TEST_F(SessionTest, CharactersAreDerivedAfterOpeningAndAfterEachSave)
{
    const QString withCue = QString(kSample).replace(
        R"("text":"Rain on the glass.","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action")",
        R"("text":"mara","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"character")");
    // QString::replace leaves the text alone when nothing matches, so this stops the test if the
    // sample's wording has drifted from the pattern above.
    ASSERT_NE(withCue, kSample);
    auto s = open("script-1", withCue);
    scheduler.advance(499);
    EXPECT_TRUE(store.characters().isEmpty());
    scheduler.advance(1);
    ASSERT_EQ(store.characters().size(), 1);
    EXPECT_EQ(store.characters().first().name, "MARA");

    s->document().update({}, [](QTextCursor& c) {
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        QTextBlockFormat f;
        f.setProperty(TextProperty::ScriptType, QStringLiteral("character"));
        c.mergeBlockFormat(f);
        c.insertText("JOHN");
    });
    // The save comes 2000 ms after the edit and the extraction 500 ms after the save, so this
    // stops 1 ms short.
    scheduler.advance(2000 + 499);
    EXPECT_EQ(store.characters().size(), 1) << "a new name waits for the extraction after the save";
    scheduler.advance(1);
    EXPECT_EQ(store.characters().size(), 2);
}

} // namespace

namespace {

class JournalingSession : public SessionTest {
protected:
    // Set before a test body opens a session. Each session is a local of its test and so is gone
    // before the journal is destroyed.
    JournalingSession() { writer.journalToUse = &journal; }

    // Waits for the journal to finish writing and then reads the file itself, so the result is
    // what is really on disk. Empty when the file holds no entry.
    std::optional<JournalEntry> journaled()
    {
        journal.waitUntilWritten();
        return ScriptJournal::read(journal.fileFor(QStringLiteral("script-1"))).entry;
    }

    QTemporaryDir dir;
    // Declared after dir, so the journal is destroyed before its directory is removed.
    ScriptJournal journal{dir.filePath(QStringLiteral("journal"))};
};

TEST_F(JournalingSession, AnUnwrittenChangeReachesTheJournalWithinItsDelayAndLeavesOnceWritten)
{
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    type(*s, "a");
    scheduler.advance(JOURNAL_DELAY - 1);
    EXPECT_FALSE(journaled());
    scheduler.advance(1);
    std::optional<JournalEntry> e = journaled();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->content.contains("aINT"));
    EXPECT_EQ(e->baseHashes, QStringList{ScriptJournal::hashOf(kSample)}) << "made on the text as opened";

    // Keys that keep coming do not put the journal off.
    for (int i = 0; i < 5; ++i) {
        type(*s, "b");
        scheduler.advance(100);
    }
    e = journaled();
    ASSERT_TRUE(e);
    // Matches only with exactly three b's between "a" and "INT": the journal was taken between the
    // third and fourth key, while typing went on, and the last two were not in it yet.
    EXPECT_TRUE(e->content.contains("abbbINT")) << e->content.toStdString();

    scheduler.advance(2000);
    ASSERT_FALSE(writer.writes.empty());
    EXPECT_FALSE(journaled()) << "everything is in the record: nothing left to recover";

    type(*s, "c");
    scheduler.advance(JOURNAL_DELAY);
    e = journaled();
    ASSERT_TRUE(e);
    // The base has moved from the opened text to the last text written, since that is what the new
    // change was made on.
    EXPECT_EQ(e->baseHashes, QStringList{ScriptJournal::hashOf(writer.writes.back().content)});
}

TEST_F(JournalingSession, WhileWritesFailTheJournalKeepsEverythingTyped)
{
    auto s = open("script-1", kSample);
    scheduler.advance(100);
    // Far more failures than there can be retries in the 10 seconds of typing, so no write
    // succeeds and the journal's base stays the text as opened.
    writer.failures = 1000;
    for (int i = 0; i < 40; ++i) {
        type(*s, "z");
        scheduler.advance(250);
    }
    const std::optional<JournalEntry> e = journaled();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->content.contains(QString(40, u'z') + QStringLiteral("INT")));
    EXPECT_EQ(e->baseHashes, QStringList{ScriptJournal::hashOf(kSample)});
    EXPECT_TRUE(s->hasUnwrittenChanges());
}

} // namespace
