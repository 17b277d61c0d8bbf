#pragma once

#include "projects/search_result.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace lumora {

class Database;
class SearchIndex;

// Finds a query in the current user's live scripts and unresolved comments. Scripts are read project by
// project, each project's in the order they were made, at most 5 matches each, until the limit is
// reached; comments come after (script by script in that order, oldest first), then the active
// script's results are moved in front (script matches before comment matches in each group).
// Never throws: any failure logs "[SearchService] Error searching:" and gives no results. Safe from any
// thread (the database is); the database and index outlive it.
class SearchService {
public:
    static constexpr int MIN_QUERY_LENGTH = 2;
    static constexpr int MATCHES_PER_SCRIPT = 5;
    static constexpr int SCRIPT_EXCERPT_CONTEXT = 50;
    static constexpr int NOTE_EXCERPT_CONTEXT = 30;

    SearchService(Database& db, SearchIndex& index);

    // Through the derived texts: reads no stored content except that of scripts changed since they
    // were last derived.
    std::vector<SearchResult> search(const SearchQuery& query) const;
    // The same search reading and decoding every script's content: the yardstick of the fast one.
    std::vector<SearchResult> searchContents(const SearchQuery& query) const;

private:
    class Reader;
    class ContentReader;
    class IndexReader;

    std::vector<SearchResult> run(const SearchQuery& query, Reader& reader) const;
    std::vector<SearchResult> collect(const SearchQuery& query, Reader& reader) const;
    QStringList scriptIdsInOrder(const QStringList& projectIds) const;

    Database& m_db;
    SearchIndex& m_index;
};

// The results with the active script's first, "script" before "note" within each group, the order of
// discovery kept otherwise.
void orderSearchResults(std::vector<SearchResult>& results, const QString& activeScriptId);

} // namespace lumora
