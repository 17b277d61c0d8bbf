/*
 * Starts a separate writer process on a database file, kills it mid-work, then opens the same file
 * and checks what survived. The path is kept across all eight rounds, so a later writer continues
 * on the file its killed predecessor left, and the checks cover the accumulated state. The checks
 * rely on the writer's data describing itself: a script's title states its content, and a scene
 * generation has a fixed size.
 */
#include "common/scheduler.h"
#include "storage/database.h"
#include "storage/schema_validator.h"
#include "storage/schemas.h"
#include "storage/sqlite_connection.h"
#include "storage/sync_queue.h"
#include "support/temp_home.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace lumora;

namespace {

struct Run {
    int ops = 0;
    bool killed = false;
};

// Runs the writer and kills it with SIGKILL after it printed `ticks` ticks, which fall at arbitrary
// points of its writes.
Run runAndKill(const QString& path, int seed, int ticks)
{
    QProcess child;
    child.start(QStringLiteral(LUMORA_CRASH_WRITER), {path, QString::number(seed)});
    EXPECT_TRUE(child.waitForStarted(10'000));
    QByteArray output;
    // Counts over everything read so far, since one read may end in the middle of a "tick" line.
    // The loop also ends when the child exits or stays silent for 30 seconds.
    while (output.count("tick") < ticks && child.state() == QProcess::Running && child.waitForReadyRead(30'000))
        output += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(10'000);
    output += child.readAllStandardOutput();
    Run run;
    run.ops = int(output.count("op "));
    run.killed = child.exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(run.killed) << child.readAllStandardError().toStdString();
    return run;
}

// Whatever the moment of the kill, the file holds whole records that pass their schema.
void expectWholeRecords(const QString& path)
{
    {
        // The inner scope closes this plain connection before Database opens the file below.
        SqliteConnection raw(path);
        EXPECT_EQ(std::get<std::string>(*raw.scalar("PRAGMA integrity_check")), "ok");
    }
    ManualScheduler clock;
    auto db = Database::open(path, clock);
    for (const CollectionSchema& schema : collectionSchemas()) {
        const std::vector<Record> records = db->find(schema.name);
        EXPECT_EQ(int(records.size()), db->count(schema.name)) << schema.name.toStdString();
        for (const Record& record : records)
            EXPECT_EQ(validateRecord(schema, record), std::nullopt);
    }
    // A title "c:5" demands the content "ccccc": a wrong length or one foreign character marks a
    // torn record.
    auto wholeScript = [](const Record& script) {
        const QStringList title = stringField(script, "title").split(':');
        const QString content = stringField(script, "content");
        return title.size() == 2 && content.size() == title[1].toInt() &&
               content.count(title[0]) == content.size();
    };
    for (const Record& script : db->find(Collection::Scripts))
        EXPECT_TRUE(wholeScript(script)) << recordId(script).toStdString();
    std::set<QString> generations;
    for (const Record& scene : db->find(Collection::Scenes))
        generations.insert(stringField(scene, "scriptId"));
    // Zero is allowed, as the kill may come before the first generation is committed. Two would
    // mean the old scenes outlived the transaction that replaces them.
    EXPECT_LE(generations.size(), 1u);
    for (const QString& generation : generations)
        EXPECT_EQ(db->count(Collection::Scenes, Selector().eq("scriptId", generation)), 10);
    SyncQueue queue(*db, clock);
    const auto items = queue.storedItems();
    EXPECT_EQ(int(items.size()), db->count(Collection::SyncQueue));
    for (const SyncQueueItem& item : items) {
        ASSERT_TRUE(item.data);
        EXPECT_TRUE(wholeScript(*item.data)) << item.id.toStdString();
    }
}

TEST(DatabaseCrashTest, AWriterKilledAtRandomPointsLeavesOnlyWholeValidRecords)
{
    test::TempHome home;
    const QString path = home.file("lumora.db");
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int total = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Waits for 20 to 619 ticks.
        total += runAndKill(path, int(random() % 100000), 20 + int(random() % 600)).ops;
        expectWholeRecords(path);
    }
    EXPECT_GT(total, 0);
}

} // namespace
