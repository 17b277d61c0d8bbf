#pragma once

#include "projects/search_result.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <vector>

namespace lumora {

class SearchIndex;
class SearchService;

// Runs searches off the interface thread, one at a time, and hands each outcome back on the thread
// that owns the runner. Destroying it waits for the running search. The service and index outlive it.
class SearchRunner : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::vector<SearchResult>)>;

    SearchRunner(SearchService& service, SearchIndex& index, QObject* parent = nullptr);
    ~SearchRunner() override;

    void run(const SearchQuery& query, Done done);
    // Derives the texts of the scripts that lack them (an older database, a pull), so that the first
    // search reads no stored content.
    void warmUp();
    void waitForWorker();

private:
    SearchService& m_service;
    SearchIndex& m_index;
    QThreadPool m_pool;
};

} // namespace lumora
