#pragma once

#include "projects/search_result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

class Database;
class ScriptText;
class SearchIndex;

// Finds a query in the current user's live scripts and unresolved comments. Scripts are read in the
// database's order, at most 5 matches each, until the limit is reached; comments come after, then the
// active script's results are moved in front (script matches before comment matches in each group).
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
    struct ScriptRow {
        QString id;
        QString title;
        QString projectId;
    };
    // A script's text, or nothing when it has nothing to search (empty, undecodable, not a match).
    using TextSource = std::function<std::optional<ScriptText>(const ScriptRow&)>;
    // Called once the scripts are known, before any is read: the source to read them with.
    using SourceFor = std::function<TextSource(const std::vector<ScriptRow>&, const QString& needle)>;

    std::vector<SearchResult> run(const SearchQuery& query, const SourceFor& sourceFor) const;
    std::vector<SearchResult> collect(const SearchQuery& query, const SourceFor& sourceFor) const;
    std::vector<ScriptRow> liveScripts(const QHash<QString, QString>& projectNames) const;
    void addNoteMatches(const std::vector<ScriptRow>& scripts, const QHash<QString, QString>& projectNames,
                        const QString& needle, int limit, std::vector<SearchResult>& results) const;

    Database& m_db;
    SearchIndex& m_index;
};

// The results with the active script's first, "script" before "note" within each group, the order of
// discovery kept otherwise.
void orderSearchResults(std::vector<SearchResult>& results, const QString& activeScriptId);

} // namespace lumora
