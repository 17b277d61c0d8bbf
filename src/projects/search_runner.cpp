/*
 * Puts searches and the derivation of missing texts on a pool of one thread, so they run in the
 * order they were asked for. A search's results travel back as a queued call to the runner's
 * thread, where done is called.
 */
#include "projects/search_runner.h"

#include "projects/search_index.h"
#include "projects/search_service.h"

#include <QMetaObject>
#include <QPointer>

namespace lumora {

SearchRunner::SearchRunner(SearchService& service, SearchIndex& index, QObject* parent)
    : QObject(parent), m_service(service), m_index(index)
{
    m_pool.setMaxThreadCount(1);
}

SearchRunner::~SearchRunner()
{
    // Runs still queued are dropped without their done being called; only the one already running
    // is waited for.
    m_pool.clear();
    m_pool.waitForDone();
}

void SearchRunner::run(const SearchQuery& query, Done done)
{
    QPointer<SearchRunner> self(this);
    m_pool.start([this, self, query, done = std::move(done)] {
        std::vector<SearchResult> results = m_service.search(query);
        QMetaObject::invokeMethod(
            this,
            [self, done, results = std::move(results)]() mutable {
                if (self)
                    done(std::move(results));
            },
            Qt::QueuedConnection);
    });
}

void SearchRunner::warmUp()
{
    m_pool.start([this] { m_index.refreshAll(); });
}

void SearchRunner::waitForWorker()
{
    m_pool.waitForDone();
}

} // namespace lumora
