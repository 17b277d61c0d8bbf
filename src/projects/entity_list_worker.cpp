/*
 * Runs the saves of derived lists on one background thread. save() puts a job in m_jobs, and run()
 * takes the jobs in order and hands each to saveOnWorker(). The outcome goes into m_finished, from
 * which deliver() runs the completions on the thread the object lives in. m_mutex guards both
 * queues, m_running and m_stop, and is released while records are written or a completion runs.
 */
#include "projects/entity_list_worker.h"

#include "common/clock.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "projects/entity_list_saver.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/sync_queue.h"

namespace lumora {

// The sync queue here never waits for its 100 ms: it is written inside each save's transaction, so a
// scheduler whose time never moves is all it needs.
struct EntityListWorker::Connection {
    // The order of these members matters: each object refers to ones declared above it, and
    // destruction runs from the bottom up, so the saver goes first and the database outlives its
    // users.
    SystemClock clock;
    ManualScheduler stillTime;
    std::shared_ptr<Database> db;
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DocumentWriter> writer;
    std::unique_ptr<EntityListSaver> saver;

    explicit Connection(const QString& path)
    {
        db = Database::open(path, clock);
        queue = std::make_unique<SyncQueue>(*db, stillTime);
        writer = std::make_unique<DocumentWriter>(*db, *queue, clock);
        saver = std::make_unique<EntityListSaver>(*db, *writer);
    }
};

// m_thread is the last member in the class, so the mutex, the conditions and the queues exist
// before run() touches them.
EntityListWorker::EntityListWorker(QString databasePath, QObject* parent)
    : QObject(parent), m_path(std::move(databasePath)), m_thread([this] { run(); })
{
}

EntityListWorker::~EntityListWorker()
{
    {
        std::unique_lock lock(m_mutex);
        // An empty m_jobs is not enough: run() takes a job out before saving it, and m_running
        // covers that time.
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void EntityListWorker::save(const QString& scriptId, const ScriptEntities& lists, QHash<QString, int> commentLinks,
                            Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{scriptId, lists, std::move(commentLinks), std::move(done)});
    }
    m_wake.notify_one();
}

void EntityListWorker::flush()
{
    {
        std::unique_lock lock(m_mutex);
        // Once this wait ends, each outcome is already in m_finished, so deliver() below finds
        // them all. The deliver() calls that run() queued come later, find nothing and return.
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
    }
    deliver();
}

bool EntityListWorker::isIdle() const
{
    std::lock_guard lock(m_mutex);
    // Results waiting for their completion count as work; a completion that deliver() has already
    // taken out does not.
    return m_jobs.empty() && !m_running && m_finished.empty();
}

void EntityListWorker::run()
{
    std::unique_ptr<Connection> connection;
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Woken with no job means m_stop is set. Jobs still queued at a stop are saved first.
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
        }
        Result result;
        try {
            // Opened on this thread by the first job. If opening throws, the job is reported as
            // failed and the next one tries again.
            if (!connection)
                connection = std::make_unique<Connection>(m_path);
            result = saveOnWorker(*connection, job);
        } catch (const std::exception& e) {
            // The connection may be what failed: the next save opens a new one.
            connection.reset();
            result = Result{false, QString::fromUtf8(e.what()), {}};
        }
        {
            // The result is stored under the same lock that clears m_running, so a waiting flush()
            // cannot see the worker idle before the result is there.
            std::lock_guard lock(m_mutex);
            m_finished.push_back(Finished{std::move(result), std::move(job.done)});
            m_running = false;
        }
        m_idle.notify_all();
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }
}

EntityListWorker::Result EntityListWorker::saveOnWorker(Connection& c, const Job& job)
{
    Result result;
    bool queued = false;
    try {
        c.db->transaction([&] {
            result.listsSaved = c.saver->saveLists(job.scriptId, job.lists).success;
            // Without saved lists the notes stay put, since the new scene indexes refer to scenes
            // that were not stored.
            if (!result.listsSaved) {
                result.error = QStringLiteral("the scene and character lists could not be written");
                return;
            }
            const auto links = [&] { return job.links; };
            result.movedNotes = c.saver->relinkNotes(job.scriptId, links, job.lists.scenes);
            // Read before the flush, which writes the buffered items out.
            queued = c.queue->bufferedCount() > 0;
            c.queue->flush();
        });
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Script Integration"),
                   QStringLiteral("Error saving entities: ") + QString::fromUtf8(e.what()));
        // The saver may remember lists that the rollback has just undone.
        c.saver->dropCache();
        return Result{false, QString::fromUtf8(e.what()), {}};
    }
    // Reached only after the transaction has ended without an exception, so listeners find the
    // queue items committed.
    if (queued)
        QMetaObject::invokeMethod(this, [this] { Q_EMIT pushQueued(); }, Qt::QueuedConnection);
    return result;
}

void EntityListWorker::deliver()
{
    while (true) {
        Finished finished;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished.empty())
                return;
            // Taken out under the lock but run without it, so a completion may itself call save()
            // or isIdle().
            finished = std::move(m_finished.front());
            m_finished.pop_front();
        }
        if (finished.done)
            finished.done(finished.result);
    }
}

} // namespace lumora
