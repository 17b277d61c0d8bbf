#include "storage/version_tracker.h"

#include "common/log.h"
#include "storage/record_services_fixture.h"
#include "storage/version_service.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

// A serialised editor document holding `words` words in one action block.
QString documentWithWords(int words)
{
    QStringList list;
    for (int i = 0; i < words; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    const Record block{{"type", "action"}, {"children", Record::array({Record{{"text", list.join(' ')}}})}};
    return QString::fromStdString(Record{{"root", Record{{"children", Record::array({block})}}}}.dump());
}

class VersionTrackerTest : public ::testing::Test, public RecordServicesFixture {
protected:
    VersionTrackerTest()
    {
        putProject("project-1", "P", true, GUEST_ID);
        putScript("script-1", "One", "project-1");
        putScript("script-2", "Two", "project-1");
        // Noon UTC, so that the first-of-day check is not crossed by accident within a test.
        const qint64 noon = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        scheduler.advance(noon - scheduler.nowMs());
    }

    // The editor opens a script holding `words` words.
    void openScript(const QString& id, int words)
    {
        openId = id;
        editor = words < 0 ? QString() : documentWithWords(words);
        tracker.open(id);
    }

    // The writer's text reaches the store (the autosave of the editor) and the tracker hears of it.
    void save(int words)
    {
        editor = documentWithWords(words);
        tracker.contentSaved(editor, openId);
    }

    QStringList titles() const
    {
        QStringList t;
        for (const Record& v : created)
            t.append(stringField(v, "title"));
        return t;
    }

    void putOldVersion(const QString& scriptId, qint64 createdAt, int words)
    {
        db->upsert(Collection::ScriptVersions,
                   Record{{"id", "old-" + scriptId + QString::number(createdAt)}, {"scriptId", scriptId},
                          {"versionNumber", 1}, {"title", "Old"}, {"content", documentWithWords(words)},
                          {"createdAt", createdAt}, {"createdBy", "user-1"}, {"isAutoSave", false},
                          {"wordCount", words}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    }

    QString openId;
    QString editor;
    std::vector<Record> created;
    VersionService service{access, content};
    VersionTracker tracker{service, scheduler,
                           VersionTrackerContext{
                               [this] { return openId; },
                               [this] { return editor; },
                               [] { return std::optional<QString>(QStringLiteral("{\"anchor\":1}")); },
                               [] { return GUEST_ID; },
                               [] { return 3; },
                               [] { return 2; },
                               [this](const Record& v) { created.push_back(v); },
                               {},
                           }};
};

TEST_F(VersionTrackerTest, FirstMeaningfulSaveGivesAnAutosaveOneSecondLater)
{
    openScript("script-1", 0);
    LogCapture logs;
    save(5);
    EXPECT_TRUE(logs.contains("[Version Service] Stale version detected ("));
    scheduler.advance(999);
    EXPECT_TRUE(created.empty());
    scheduler.advance(1);
    ASSERT_EQ(titles(), QStringList{"Autosave"});
    const Record& v = created[0];
    EXPECT_TRUE(boolField(v, "isAutoSave"));
    EXPECT_EQ(intField(v, "wordCount"), 5);
    EXPECT_EQ(intField(v, "sceneCount"), 3);
    EXPECT_EQ(intField(v, "characterCount"), 2);
    EXPECT_EQ(stringField(v, "createdBy"), GUEST_ID);
    EXPECT_EQ(stringField(v, "cursorPosition"), "{\"anchor\":1}");
    EXPECT_EQ(tracker.lastVersionTime(), scheduler.nowMs());
    EXPECT_TRUE(logs.contains("[Version Service] Created auto-version: Autosave"));
}

TEST_F(VersionTrackerTest, BigChangesWithinOneSecondGiveOneSnapshotWithTheLatestTitle)
{
    openScript("script-1", 0);
    save(5);
    scheduler.advance(1000);
    ASSERT_EQ(created.size(), 1u);

    LogCapture logs;
    save(155);
    EXPECT_TRUE(logs.contains("[Version Service] Big change detected (150 words)"));
    scheduler.advance(600);
    save(305);
    scheduler.advance(999);
    EXPECT_EQ(created.size(), 1u);
    scheduler.advance(1);
    EXPECT_EQ(titles(), (QStringList{"Autosave", "Large edit"}));

    // A stale trigger followed by a big one within the second is named by the big one.
    scheduler.advance(200'000);
    save(310);
    EXPECT_TRUE(tracker.snapshotPending());
    scheduler.advance(500);
    save(500);
    scheduler.advance(1000);
    EXPECT_EQ(titles(), (QStringList{"Autosave", "Large edit", "Large edit"}));
}

TEST_F(VersionTrackerTest, SmallChangesWaitForTheQuietPeriod)
{
    openScript("script-1", 0);
    save(10);
    scheduler.advance(1000);
    ASSERT_EQ(created.size(), 1u);

    // Three words: nothing, however long the pause.
    save(13);
    scheduler.advance(60'000);
    EXPECT_EQ(created.size(), 1u);

    // Six words within two minutes of the last snapshot: the keystroke, 2 s autosave wait, 5 s quiet
    // period, 1 s snapshot delay.
    const qint64 keystroke = scheduler.nowMs();
    scheduler.advance(2000);
    LogCapture logs;
    save(16);
    scheduler.advance(keystroke + 7999 - scheduler.nowMs());
    EXPECT_TRUE(logs.contains("[Version Service] Quiet period passed with meaningful change"));
    EXPECT_EQ(created.size(), 1u);
    scheduler.advance(1);
    EXPECT_EQ(titles(), (QStringList{"Autosave", "Autosave"}));
    EXPECT_EQ(intField(created.back(), "createdAt"), keystroke + 8000);

    // A further save within the quiet period starts it over.
    save(22);
    scheduler.advance(4000);
    save(23);
    scheduler.advance(5999);
    EXPECT_EQ(created.size(), 2u);
    scheduler.advance(1);
    EXPECT_EQ(created.size(), 3u);
}

TEST_F(VersionTrackerTest, ClosingAfterAChangeGivesAnAutoSaveOfTheScriptLeft)
{
    struct Case {
        const char* name;
        int savedWords;
        bool snapshot;
    };
    const Case cases[] = {{"five words", 25, true}, {"four words", 24, false}, {"fewer words", 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        created.clear();
        putOldVersion("script-1", scheduler.nowMs() - 10, 20);
        openScript("script-1", 20);
        save(c.savedWords);
        LogCapture logs;
        tracker.close();
        EXPECT_EQ(logs.contains("[Version Service] Creating version on script close"), c.snapshot);
        EXPECT_EQ(titles(), c.snapshot ? QStringList{"Auto-save"} : QStringList{});
        // Nothing is left to fire after close.
        scheduler.advance(10'000);
        EXPECT_EQ(int(created.size()), c.snapshot ? 1 : 0);
    }
}

TEST_F(VersionTrackerTest, SavesOfAnotherScriptAreIgnored)
{
    openScript("script-1", 0);
    tracker.contentSaved(documentWithWords(500), "script-2");
    scheduler.advance(10'000);
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(tracker.snapshotPending());
}

TEST_F(VersionTrackerTest, FirstOfDayCheckpointOncePerDateOfTheRun)
{
    putOldVersion("script-1", scheduler.nowMs() - kDay, 10);
    putOldVersion("script-2", scheduler.nowMs() - kDay, 10);
    LogCapture logs;
    openScript("script-1", 10);
    EXPECT_EQ(logs.count("[Version Service] Creating first-of-day checkpoint"), 1);
    ASSERT_EQ(titles(), QStringList{"Autosave"});
    EXPECT_EQ(intField(created[0], "versionNumber"), 2);

    // The date is shared: the next script opened the same day gets none.
    tracker.close();
    openScript("script-2", 10);
    EXPECT_EQ(created.size(), 1u);

    // Next day, the first open gets one; a script already snapshotted that day would not.
    scheduler.advance(kDay);
    tracker.close();
    openScript("script-2", 10);
    EXPECT_EQ(titles(), (QStringList{"Autosave", "Autosave"}));

    // A script without snapshots or without content gets no checkpoint.
    scheduler.advance(kDay);
    openScript("script-1", -1);
    scheduler.advance(kDay);
    putScript("script-3", "Three", "project-1");
    openScript("script-3", 10);
    EXPECT_EQ(created.size(), 2u);
}

TEST_F(VersionTrackerTest, ABusyTrackerDropsASecondSnapshot)
{
    openId = "script-1";
    editor = documentWithWords(0);
    LogCapture logs;
    // The editor state reacts to the new snapshot with another save and by leaving the script, which
    // asks for a snapshot while the first is still being stored.
    VersionTracker* self = nullptr;
    VersionTracker reentrant{service, scheduler,
                             VersionTrackerContext{[this] { return openId; }, [this] { return editor; }, {}, {}, {}, {},
                                                   [&](const Record&) {
                                                       self->contentSaved(documentWithWords(400), "script-1");
                                                       self->close();
                                                   },
                                                   {}}};
    self = &reentrant;
    reentrant.open("script-1");
    editor = documentWithWords(50);
    reentrant.contentSaved(editor, "script-1");
    scheduler.advance(1000);
    EXPECT_TRUE(logs.contains("[Version Service] Creating version on script close"));
    EXPECT_TRUE(logs.contains("[Version Service] Auto-version already in progress, skipping"));
    EXPECT_FALSE(reentrant.isBusy());
    EXPECT_FALSE(reentrant.snapshotPending());
    scheduler.advance(10'000);
    EXPECT_EQ(service.listVersions("script-1").size(), 1u);
}

TEST_F(VersionTrackerTest, AutomaticSnapshotsThinTheHistory)
{
    std::vector<Record> old;
    for (int i = 0; i < 200; ++i)
        old.push_back(Record{{"id", QStringLiteral("v-%1").arg(i)}, {"scriptId", "script-1"}, {"versionNumber", i + 1},
                             {"title", "v"}, {"content", "{}"}, {"createdAt", scheduler.nowMs() - (i == 199 ? 400 : 40) * kDay - i},
                             {"createdBy", "u"}, {"isAutoSave", true}, {"syncStatus", "synced"}, {"localModifiedAt", 1}});
    db->insertMany(Collection::ScriptVersions, old);
    QStringList pruned;
    VersionTracker thinning{service, scheduler,
                            VersionTrackerContext{[this] { return openId; }, [this] { return editor; }, {}, {}, {}, {},
                                                  {}, [&](const QStringList& ids) { pruned = ids; }}};
    openId = "script-1";
    thinning.open("script-1"); // without content: no first-of-day checkpoint
    editor = documentWithWords(100);
    thinning.contentSaved(editor, "script-1");
    scheduler.advance(1000);
    // 201 snapshots: the one beyond the newest 200 is older than a year.
    EXPECT_EQ(pruned, QStringList{"v-199"});
    EXPECT_EQ(db->count(Collection::ScriptVersions), 200);
}

} // namespace
