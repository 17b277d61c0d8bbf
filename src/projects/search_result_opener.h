#pragma once

#include "common/scheduler.h"
#include "editor/search_navigation.h"
#include "projects/search_result.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace lumora {

class ScriptStore;

// Takes the writer to a chosen search result: in the open script the navigation request goes out on
// the next displayed frame; for another script it opens that script and sends the request two frames
// after its load has finished, or not at all when the load has not finished within LOAD_WAIT_MS.
// UI thread only; the store and scheduler outlive it.
class SearchResultOpener : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 FRAME_MS = SearchNavigation::FRAME_MS;
    static constexpr qint64 LOAD_WAIT_MS = 5000;
    using OpenScript = std::function<void(const QString& scriptId)>;

    SearchResultOpener(ScriptStore& store, Scheduler& scheduler, OpenScript openScript, QObject* parent = nullptr);
    ~SearchResultOpener() override;

    void open(const SearchResult& result);

    static SearchNavigationRequest requestFor(const SearchResult& result);

Q_SIGNALS:
    void navigationRequested(const lumora::SearchNavigationRequest& request);

private:
    void stopWatching();
    void sendAfter(qint64 delayMs, const SearchNavigationRequest& request);

    ScriptStore& m_store;
    Scheduler& m_scheduler;
    OpenScript m_openScript;
    QMetaObject::Connection m_watch;
    TimerId m_giveUp = 0;
    TimerId m_send = 0;
};

} // namespace lumora
