#pragma once

#include "editor/script_entities.h"
#include "storage/record.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

// The save of a script's derived lists and of the notes that follow them, on a thread of its own over a
// connection of its own to the database file: a scene inserted near the top renumbers, and so rewrites,
// every scene after it, and the interface thread must not wait for those records. Saves run one at a
// time in the order they were given; each commits the lists, the moved notes and their sync queue items
// in one transaction. Results come back, in the same order, on the thread that made the worker.
class EntityListWorker : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool listsSaved = false;
        QString error;                 // why the lists could not be saved, when they were not
        std::vector<Record> movedNotes; // as written
    };
    using Done = std::function<void(const Result&)>;

    // The database file must stay in place while the worker lives; its connection opens with the first
    // save and closes with the worker.
    explicit EntityListWorker(QString databasePath, QObject* parent = nullptr);
    // Waits for every save given (their completions are not run).
    ~EntityListWorker() override;

    // commentLinks maps a comment id to a scene index; it is read only when the script has notes.
    void save(const QString& scriptId, const ScriptEntities& lists, QHash<QString, int> commentLinks, Done done);
    // Waits until every save given has been committed or has failed, and runs their completions before
    // returning.
    void flush();
    bool isIdle() const;

Q_SIGNALS:
    // A save queued records for the backend (on the worker's connection).
    void pushQueued();

private:
    struct Job {
        QString scriptId;
        ScriptEntities lists;
        QHash<QString, int> links;
        Done done;
    };
    struct Finished {
        Result result;
        Done done;
    };
    struct Connection; // the worker thread's own database, sync queue, writer and saver
    void run();
    Result saveOnWorker(Connection& connection, const Job& job);
    void deliver();

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_running = false; // a job is being saved
    bool m_stop = false;
    std::deque<Finished> m_finished;
    std::thread m_thread;
};

} // namespace lumora
