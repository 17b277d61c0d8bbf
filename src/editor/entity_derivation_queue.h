#pragma once

#include "common/constants.h"
#include "common/debouncer.h"
#include "editor/script_entities.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace lumora {

class Scheduler;
struct Document;

inline constexpr int ENTITY_CALC_DEBOUNCE_TIME = ENTITY_DERIVATION_DELAY;

// The program's single queue of entity derivations. A request waits until none has arrived for the
// debounce time; then the latest request of each script is calculated and handed to its own completion.
// A request replaces only the waiting request of its own script (whose completion then never runs): a
// script left soon after an edit still has the lists of its last text derived, stored and shown in the
// tree, while the next script's request waits beside it.
//
// The calculation is pure, so it may run on a worker thread (calculateInBackground): a feature-length
// script then costs the interface only the completion. Completions always run on the queue's own
// thread, in the order of the requests they answer.
class EntityDerivationQueue {
public:
    // scriptId is the script the request was made for, so a completion can tell a result for a script
    // that is no longer open; document is the one the lists were derived from.
    using Completion =
        std::function<void(const QString& scriptId, const ScriptEntities& entities, const Document& document)>;

    explicit EntityDerivationQueue(Scheduler& scheduler, qint64 delayMs = ENTITY_CALC_DEBOUNCE_TIME);
    // Waits for a calculation still running; its completion is not run.
    ~EntityDerivationQueue();
    EntityDerivationQueue(const EntityDerivationQueue&) = delete;
    EntityDerivationQueue& operator=(const EntityDerivationQueue&) = delete;

    // The document is the editor's own, taken as it was written: deriving from it spares reading back
    // the stored text, which on a feature-length script costs more than the derivation itself.
    void request(std::shared_ptr<const Document> document, const QString& scriptId, Completion completion);
    // True from a request until every result has been handed over (or the requests were cancelled):
    // a completion that finds it false was the last one due.
    bool isPending() const { return !m_pending.empty() || m_inFlight.has_value() || m_handingOver > 0; }
    // Drops the waiting requests without running them; calculations already running still complete.
    void cancel();
    // Hands over calculations still running and runs the waiting requests, all before returning.
    void flush();
    // Off by default: the calculation runs on the queue's thread when its time comes. On, it runs on
    // the global thread pool and the result reaches the completion through this thread's event loop.
    void calculateInBackground(bool on) { m_background = on; }

private:
    struct Request {
        std::shared_ptr<const Document> document;
        QString scriptId;
        Completion completion;
    };
    struct InFlight {
        quint64 sequence;
        std::vector<Request> requests;
        std::future<std::vector<ScriptEntities>> results;
    };
    void run(bool allowBackground);
    void finishInFlight();
    void handOver(std::vector<Request> requests, const std::vector<ScriptEntities>& results);

    // At most one per script, in the order of their latest requests.
    std::vector<Request> m_pending;
    std::optional<InFlight> m_inFlight;
    int m_handingOver = 0; // completions of the batch being handed over still to run
    quint64 m_sequence = 0;
    bool m_background = false;
    // Receives the workers' "done" on the queue's thread; queued calls die with it.
    QObject m_receiver;
    Debouncer m_debouncer;
};

} // namespace lumora
