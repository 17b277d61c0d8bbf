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
        m_inFlight->result.wait();
}

void EntityDerivationQueue::request(std::shared_ptr<const Document> document, const QString& scriptId,
                                    Completion completion)
{
    m_pending = Request{std::move(document), scriptId, std::move(completion)};
    m_debouncer.trigger();
}

void EntityDerivationQueue::cancel()
{
    m_debouncer.cancel();
    m_pending.reset();
}

void EntityDerivationQueue::flush()
{
    finishInFlight();
    m_debouncer.cancel();
    run(false);
}

void EntityDerivationQueue::run(bool allowBackground)
{
    if (!m_pending)
        return;
    // Completions run in request order: one still running is handed over first.
    finishInFlight();
    // Taken out first: the completion may well put the next request on this queue.
    Request request = std::move(*m_pending);
    m_pending.reset();
    if (!(allowBackground && m_background)) {
        const ScriptEntities entities = calculateEntities(documentOf(request.document), request.scriptId);
        if (request.completion)
            request.completion(request.scriptId, entities, documentOf(request.document));
        return;
    }
    auto promise = std::make_shared<std::promise<ScriptEntities>>();
    const quint64 sequence = ++m_sequence;
    m_inFlight = InFlight{sequence, request, promise->get_future()};
    QThreadPool::globalInstance()->start([this, promise, sequence, document = request.document,
                                          scriptId = request.scriptId] {
        ScriptEntities entities;
        try {
            entities = calculateEntities(documentOf(document), scriptId);
        } catch (...) {
            // The calculation logs what it can tell; empty lists rather than a result that never comes.
        }
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, sequence] {
                if (m_inFlight && m_inFlight->sequence == sequence)
                    finishInFlight();
            },
            Qt::QueuedConnection);
        promise->set_value(std::move(entities));
    });
}

void EntityDerivationQueue::finishInFlight()
{
    if (!m_inFlight)
        return;
    const ScriptEntities entities = m_inFlight->result.get();
    Request request = std::move(m_inFlight->request);
    m_inFlight.reset();
    if (request.completion)
        request.completion(request.scriptId, entities, documentOf(request.document));
}

} // namespace lumora
