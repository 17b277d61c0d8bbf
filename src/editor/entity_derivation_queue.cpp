#include "editor/entity_derivation_queue.h"

#include "editor/document.h"
#include "editor/entity_extraction.h"

#include <utility>

namespace lumora {

EntityDerivationQueue::EntityDerivationQueue(Scheduler& scheduler, qint64 delayMs)
    : m_debouncer(scheduler, delayMs, [this] { run(); })
{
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
    m_debouncer.flush();
}

void EntityDerivationQueue::run()
{
    if (!m_pending)
        return;
    // Taken out first: the completion may well put the next request on this queue.
    Request request = std::move(*m_pending);
    m_pending.reset();
    static const Document kNoDocument;
    const Document& document = request.document ? *request.document : kNoDocument;
    const ScriptEntities entities = calculateEntities(document, request.scriptId);
    if (request.completion)
        request.completion(request.scriptId, entities, document);
}

} // namespace lumora
