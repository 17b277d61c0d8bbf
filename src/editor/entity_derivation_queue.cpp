#include "editor/entity_derivation_queue.h"

#include "editor/document.h"
#include "editor/entity_extraction.h"

#include <QThreadPool>

#include <utility>

namespace lumora {

namespace {

const Document& documentOf(const std::shared_ptr<const Document>& document)
{
    static const Document kNoDocument;
    return document ? *document : kNoDocument;
}

} // namespace

EntityDerivationQueue::EntityDerivationQueue(Scheduler& scheduler, qint64 delayMs)
    : m_debouncer(scheduler, delayMs, [this] { run(true); })
{
}

EntityDerivationQueue::~EntityDerivationQueue()
{
    // The worker posts its "done" before it sets the result: once the result is there it no longer
    // touches the receiver, which may then go.
    if (m_inFlight)
        m_inFlight->results.wait();
}

void EntityDerivationQueue::request(std::shared_ptr<const Document> document, const QString& scriptId,
                                    Completion completion)
{
    std::erase_if(m_pending, [&](const Request& r) { return r.scriptId == scriptId; });
    m_pending.push_back(Request{std::move(document), scriptId, std::move(completion)});
    m_debouncer.trigger();
}

void EntityDerivationQueue::cancel()
{
    m_debouncer.cancel();
    m_pending.clear();
}

void EntityDerivationQueue::flush()
{
    finishInFlight();
    m_debouncer.cancel();
    run(false);
}

void EntityDerivationQueue::run(bool allowBackground)
{
    if (m_pending.empty())
        return;
    // Completions run in request order: those still running are handed over first.
    finishInFlight();
    // Taken out first: a completion may well put the next request on this queue.
    std::vector<Request> requests = std::exchange(m_pending, {});
    if (!(allowBackground && m_background)) {
        std::vector<ScriptEntities> results;
        results.reserve(requests.size());
        for (const Request& r : requests)
            results.push_back(calculateEntities(documentOf(r.document), r.scriptId));
        handOver(std::move(requests), results);
        return;
    }
    std::vector<std::pair<std::shared_ptr<const Document>, QString>> work;
    work.reserve(requests.size());
    for (const Request& r : requests)
        work.emplace_back(r.document, r.scriptId);
    auto promise = std::make_shared<std::promise<std::vector<ScriptEntities>>>();
    const quint64 sequence = ++m_sequence;
    m_inFlight = InFlight{sequence, std::move(requests), promise->get_future()};
    QThreadPool::globalInstance()->start([this, promise, sequence, work = std::move(work)] {
        std::vector<ScriptEntities> results(work.size());
        for (size_t i = 0; i < work.size(); ++i) {
            try {
                results[i] = calculateEntities(documentOf(work[i].first), work[i].second);
            } catch (...) {
                // The calculation logs what it can tell; empty lists rather than a result that never comes.
            }
        }
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, sequence] {
                if (m_inFlight && m_inFlight->sequence == sequence)
                    finishInFlight();
            },
            Qt::QueuedConnection);
        promise->set_value(std::move(results));
    });
}

void EntityDerivationQueue::finishInFlight()
{
    if (!m_inFlight)
        return;
    const std::vector<ScriptEntities> results = m_inFlight->results.get();
    std::vector<Request> requests = std::move(m_inFlight->requests);
    m_inFlight.reset();
    handOver(std::move(requests), results);
}

void EntityDerivationQueue::handOver(std::vector<Request> requests, const std::vector<ScriptEntities>& results)
{
    m_handingOver += int(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        --m_handingOver;
        if (requests[i].completion)
            requests[i].completion(requests[i].scriptId, results[i], documentOf(requests[i].document));
    }
}

} // namespace lumora
