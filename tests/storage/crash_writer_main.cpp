// Helper for the crash test: writes to a database without end, printing "op <n>" after each committed
// change, until the test kills it. Every record it writes can be checked for wholeness afterwards.
// A second thread prints "tick" lines at its own pace, unrelated to the writes, so that a test killing
// the process after some number of ticks hits it at an arbitrary point inside a write.

#include "common/clock.h"
#include "common/scheduler.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace lumora;

namespace {

constexpr int SCRIPTS = 12;
constexpr int SCENES_PER_GENERATION = 10;

// A script whose title states its content: "<fill character>:<length>".
Record script(int slot, QChar fill, int length)
{
    return Record{{"id", QStringLiteral("script-%1").arg(slot)},
                  {"title", QStringLiteral("%1:%2").arg(fill).arg(length)},
                  {"projectId", "project-crash"},
                  {"content", QString(length, fill)}};
}

// Replaces the previous generation of scenes by a new one in one transaction.
void replaceGeneration(Database& db, int generation, qint64 now)
{
    std::vector<Record> scenes;
    for (int i = 0; i < SCENES_PER_GENERATION; ++i)
        scenes.push_back(Record{{"id", QStringLiteral("scene-%1-%2").arg(generation).arg(i)},
                                {"number", i + 1},
                                {"title", "INT. ROOM - DAY"},
                                {"documentOrder", i},
                                {"scriptId", QStringLiteral("gen-%1").arg(generation)},
                                {"syncStatus", "pending"},
                                {"localModifiedAt", now}});
    db.transaction([&] {
        QStringList old;
        for (const Record& r : db.find(Collection::Scenes, Selector().eq("scriptId", QStringLiteral("gen-%1").arg(generation - 1))))
            old.append(recordId(r));
        db.removeMany(Collection::Scenes, old);
        db.insertMany(Collection::Scenes, scenes);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: storage_crash_writer <database> <seed>\n");
        return 2;
    }
    SystemClock clock;
    auto db = Database::open(QString::fromLocal8Bit(argv[1]), clock);
    ManualScheduler scheduler(clock.nowMs());
    SyncQueue queue(*db, scheduler);
    DocumentWriter writer(*db, queue, clock);
    std::mt19937 random(unsigned(std::atoi(argv[2])));
    std::thread ticker([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            std::printf("tick\n");
            std::fflush(stdout);
        }
    });
    ticker.detach();
    std::uniform_int_distribution<int> length(1, 300'000);
    // Carry on from the generation an earlier, killed run left.
    int generation = 0;
    if (const auto scene = db->findOne(Collection::Scenes, {}))
        generation = stringField(*scene, "scriptId").mid(4).toInt();
    for (int op = 0;; ++op) {
        if (op % 3 == 2) {
            replaceGeneration(*db, ++generation, clock.nowMs());
        } else {
            const QChar fill(QLatin1Char(char('a' + op % 26)));
            writer.saveDocument(Collection::Scripts, script(int(random() % SCRIPTS), fill, length(random)));
            queue.flush();
        }
        std::printf("op %d\n", op);
        std::fflush(stdout);
    }
}
