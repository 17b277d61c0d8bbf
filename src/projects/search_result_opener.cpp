/*
 * Turns a chosen search result into a navigation request and times its sending. open() first drops
 * the wait of an earlier choice, then either calls sendAfter() directly or watches the store's
 * loading signal with a timer as the limit. Whichever of the two comes first ends the other
 * through stopWatching().
 */
#include "projects/search_result_opener.h"

#include "editor/script_store.h"

#include <utility>

namespace lumora {

SearchResultOpener::SearchResultOpener(ScriptStore& store, Scheduler& scheduler, OpenScript openScript, QObject* parent)
    : QObject(parent), m_store(store), m_scheduler(scheduler), m_openScript(std::move(openScript))
{
}

SearchResultOpener::~SearchResultOpener()
{
    stopWatching();
    m_scheduler.cancel(m_send);
}

SearchNavigationRequest SearchResultOpener::requestFor(const SearchResult& result)
{
    return {result.type, result.scriptId, result.matchIndex, result.matchedText, result.inlineMarkId};
}

void SearchResultOpener::open(const SearchResult& result)
{
    // A newer choice replaces whatever the last one still waited for.
    stopWatching();
    m_scheduler.cancel(std::exchange(m_send, 0));
    const SearchNavigationRequest request = requestFor(result);
    if (m_store.activeScriptId() == result.scriptId) {
        sendAfter(FRAME_MS, request);
        return;
    }
    const QString scriptId = result.scriptId;
    // Connected before m_openScript runs, so a load that finishes inside that call is still
    // noticed. The end of another script's load is passed over and the watch goes on.
    m_watch = connect(&m_store, &ScriptStore::isLoadingScriptChanged, this, [this, scriptId, request](bool loading) {
        if (loading || m_store.activeScriptId() != scriptId)
            return;
        stopWatching();
        sendAfter(2 * FRAME_MS, request);
    });
    m_giveUp = m_scheduler.callAfter(LOAD_WAIT_MS, [this] {
        // Cleared first, so that stopWatching() does not cancel the timer that is just firing.
        m_giveUp = 0;
        stopWatching();
    });
    m_openScript(scriptId);
}

void SearchResultOpener::stopWatching()
{
    disconnect(m_watch);
    m_scheduler.cancel(std::exchange(m_giveUp, 0));
}

void SearchResultOpener::sendAfter(qint64 delayMs, const SearchNavigationRequest& request)
{
    m_send = m_scheduler.callAfter(delayMs, [this, request] {
        m_send = 0;
        Q_EMIT navigationRequested(request);
    });
}

} // namespace lumora
