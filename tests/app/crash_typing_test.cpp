#include "app/app_context.h"
#include "app/journal_recovery.h"
#include "editor/document.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/script_journal.h"
#include "storage/sqlite_connection.h"
#include "storage/sync_queue.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

using namespace lumora;

namespace {

// How much typing a kill may take with it: the journal's delay and the time to write it to disk.
constexpr qint64 LOSS_BOUND_MS = 500;

struct Typed {
    int count = 0;
    std::vector<qint64> at; // wall-clock time of each key
};

// Starts the typist on the folder, lets it type for typeMs after its first key and kills it with
// SIGKILL; returns what it reported typing and the moment of the kill.
Typed typeAndKill(const QString& home, int perKey, int typeMs, qint64* killedAt)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMORA_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(LUMORA_CRASH_TYPIST), {QString::number(perKey)});
    EXPECT_TRUE(child.waitForStarted(10'000));
    QByteArray output;
    qint64 firstKey = 0;
    while (child.state() == QProcess::Running && child.waitForReadyRead(20'000)) {
        output += child.readAllStandardOutput();
        if (firstKey == 0 && output.contains("typed "))
            firstKey = QDateTime::currentMSecsSinceEpoch();
        if (firstKey != 0 && QDateTime::currentMSecsSinceEpoch() - firstKey >= typeMs)
            break;
    }
    child.kill();
    *killedAt = QDateTime::currentMSecsSinceEpoch();
    child.waitForFinished(10'000);
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    Typed typed;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "typed") {
            typed.count = parts[1].toInt();
            typed.at.push_back(parts[2].toLongLong());
        }
    }
    return typed;
}

struct Lines {
    int count = 0;
    QString last;
};

// Opens the folder as a start does (the journal applied first) and returns the lines of the script it
// holds; both files must open, whatever the moment of the kill.
Lines linesAfterStart(const QString& home)
{
    const QString path = QDir(home).filePath(QStringLiteral("lumora.db"));
    {
        SqliteConnection raw(path);
        EXPECT_EQ(std::get<std::string>(*raw.scalar("PRAGMA integrity_check")), "ok");
    }
    ManualScheduler clock;
    std::shared_ptr<Database> db = Database::open(path, clock);
    SyncQueue queue(*db, clock);
    DocumentWriter writer(*db, queue, clock);
    ContentStore content(writer, clock);
    ScriptJournal journal(AppContext::journalFolderFor(path));
    const JournalRecoveryResult recovery = recoverJournal(journal, *db, content);
    EXPECT_EQ(recovery.broken, 0);
    const std::vector<Record> scripts = db->find(Collection::Scripts);
    EXPECT_EQ(scripts.size(), 1u);
    if (scripts.empty())
        return {};
    // A first start killed before anything reached the disk leaves the new script's empty text.
    const QString text = content.contentOf(scripts.front());
    if (text.isEmpty())
        return {};
    const DocumentParseResult parsed = parseDocument(text);
    EXPECT_TRUE(parsed.ok());
    if (!parsed.ok() || parsed.document->blocks.empty())
        return {};
    return Lines{int(parsed.document->blocks.size()), parsed.document->blocks.back().text()};
}

// The line a round typed into: a new last line, or the last one when the line before it was left empty
// (Enter on an empty line changes its element instead of adding one); nothing when neither.
QString roundLine(const Lines& before, const Lines& after)
{
    if (after.count > before.count || before.last.isEmpty())
        return after.last;
    EXPECT_EQ(after.last, before.last) << "an earlier round's line changed";
    return {};
}

QString expectedLetters(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'a' + i % 26);
    return s;
}

// Several data folders at once, each typed into and killed round after round: the rounds of one folder
// follow each other, the folders run side by side to keep the test short.
TEST(CrashTyping, AKillWhileTypingLosesNoCharacterOlderThanTheJournalDelay)
{
    constexpr int FOLDERS = 4;
    constexpr int ROUNDS = 5;
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mutex resultsMutex;
    qint64 worstLossMs = 0;
    int lostRounds = 0;
    int totalTyped = 0;
    std::vector<std::thread> folders;
    for (int f = 0; f < FOLDERS; ++f) {
        folders.emplace_back([&, f] {
            QTemporaryDir home;
            std::mt19937 random(seed + unsigned(f));
            Lines before;
            for (int round = 0; round < ROUNDS; ++round) {
                const int perKey = (round + f) % 2 == 0 ? 35 : 150;
                // In half the folders one round runs past the first write-back (at most 2000 ms after the
                // first key); the others are killed before it, with only the journal holding the words.
                const int typeMs = round == f + 1 && f < 2 ? 2050 + int(random() % 300) : 50 + int(random() % 500);
                qint64 killedAt = 0;
                const Typed typed = typeAndKill(home.path(), perKey, typeMs, &killedAt);
                const Lines after = linesAfterStart(home.path());
                const QString line = roundLine(before, after);
                before = after;
                const QString letters = expectedLetters(typed.count);
                EXPECT_TRUE(letters.startsWith(line)) << "folder " << f << " round " << round << ": "
                                                     << line.toStdString();
                const int kept = int(line.size());
                std::lock_guard lock(resultsMutex);
                totalTyped += typed.count;
                if (kept < typed.count) {
                    const qint64 loss = killedAt - typed.at[size_t(kept)];
                    worstLossMs = std::max(worstLossMs, loss);
                    ++lostRounds;
                    EXPECT_LE(loss, LOSS_BOUND_MS) << "folder " << f << " round " << round << ": kept " << kept
                                                   << " of " << typed.count;
                }
            }
        });
    }
    for (std::thread& t : folders)
        t.join();
    EXPECT_GT(totalTyped, 0);
    std::printf("[ crash    ] %d rounds, %d characters typed; %d rounds lost some, the oldest lost one typed %lld ms "
                "before the kill\n",
                FOLDERS * ROUNDS, totalTyped, lostRounds, static_cast<long long>(worstLossMs));
}

} // namespace
