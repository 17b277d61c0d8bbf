#include "projects/search_service.h"

#include "common/log.h"
#include "projects/search_index.h"
#include "projects/search_text.h"
#include "storage/database.h"
#include "storage/record.h"
#include "storage/record_access.h"

#include <QSet>

#include <algorithm>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("SearchService");

bool isLive(const FieldRow& row, int deletedAt)
{
    return row.isNull(deletedAt) || row.integer(deletedAt) <= 0;
}

// The text from `context` characters before the match to as many after it, "..." marking each cut.
// A cut never splits a surrogate pair.
QString excerptAround(const QString& text, int start, int end, int context)
{
    int from = std::max(0, start - context);
    int to = std::min(int(text.size()), end + context);
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    if (to < text.size() && text.at(to).isLowSurrogate())
        ++to;
    QString excerpt = text.mid(from, to - from);
    if (from > 0)
        excerpt.prepend(QStringLiteral("..."));
    if (to < text.size())
        excerpt.append(QStringLiteral("..."));
    return excerpt;
}

struct Match {
    int start = 0; // in the original text
    int end = 0;
    int foldedEnd = 0;
};

std::optional<Match> findFolded(const FoldedText& folded, const QString& needle, int from)
{
    const qsizetype at = folded.text().indexOf(needle, from);
    if (at < 0)
        return std::nullopt;
    const int foldedEnd = int(at + needle.size());
    return Match{folded.originalStart(int(at)), folded.originalEnd(foldedEnd), foldedEnd};
}

} // namespace

SearchService::SearchService(Database& db, SearchIndex& index) : m_db(db), m_index(index) {}

std::vector<SearchResult> SearchService::search(const SearchQuery& query) const
{
    return run(query, [this](const std::vector<ScriptRow>& scripts, const QString& needle) -> TextSource {
        QStringList ids;
        for (const ScriptRow& s : scripts)
            ids.push_back(s.id);
        m_index.refresh(ids);
        QSet<QString> indexed;
        std::optional<QSet<QString>> candidates;
        // One view of the rows and their index, so that no row counts as indexed but missing from it.
        m_db.readSnapshot([&] {
            indexed = m_index.texts().indexedIds();
            candidates = m_index.texts().candidates(needle);
        });
        return [this, indexed, candidates](const ScriptRow& s) -> std::optional<ScriptText> {
            if (indexed.contains(s.id)) {
                if (candidates && !candidates->contains(s.id))
                    return std::nullopt;
                if (const auto row = m_index.texts().row(s.id)) {
                    if (auto text = ScriptText::fromStored(row->body, row->elements))
                        return text;
                }
            }
            // Changed since the rows were looked at (or a row that does not read back): from the content.
            return m_index.derive(s.id);
        };
    });
}

std::vector<SearchResult> SearchService::searchContents(const SearchQuery& query) const
{
    return run(query, [this](const std::vector<ScriptRow>&, const QString&) -> TextSource {
        return [this](const ScriptRow& s) -> std::optional<ScriptText> {
            std::optional<QString> content;
            bool compressed = false;
            m_db.readFields(Collection::Scripts, {"content", "isCompressed"}, Selector().eq("id", s.id), {},
                            [&](const FieldRow& row) {
                                if (!row.isNull(0))
                                    content = row.text(0);
                                compressed = row.flag(1);
                            });
            return SearchIndex::textOfContent(content, compressed);
        };
    });
}

std::vector<SearchResult> SearchService::run(const SearchQuery& query, const SourceFor& sourceFor) const
{
    if (query.text.trimmed().size() < MIN_QUERY_LENGTH || query.limit <= 0)
        return {};
    try {
        std::vector<SearchResult> results = collect(query, sourceFor);
        orderSearchResults(results, query.activeScriptId);
        return results;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error searching: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log::error(kTag, QStringLiteral("Error searching: unknown error"));
    }
    return {};
}

std::vector<SearchService::ScriptRow> SearchService::liveScripts(const QHash<QString, QString>& projectNames) const
{
    std::vector<ScriptRow> scripts;
    records::readFieldsAmong(m_db, Collection::Scripts, {"id", "title", "projectId", "deletedAt"}, "projectId",
                             projectNames.keys(), {}, [&](const FieldRow& row) {
                                 if (isLive(row, 3))
                                     scripts.push_back({row.text(0), row.text(1), row.text(2)});
                             });
    return scripts;
}

std::vector<SearchResult> SearchService::collect(const SearchQuery& query, const SourceFor& sourceFor) const
{
    const QString needle = foldForSearch(query.text);
    QHash<QString, QString> projectNames;
    const bool read = m_db.readFields(Collection::Projects, {"id", "name", "deletedAt"}, Selector().eq("userId", query.userId),
                                      {}, [&](const FieldRow& row) {
                                          if (isLive(row, 2))
                                              projectNames.insert(row.text(0), row.text(1));
                                      });
    if (!read)
        throw std::runtime_error("the projects could not be read");
    if (projectNames.isEmpty())
        return {};
    const std::vector<ScriptRow> scripts = liveScripts(projectNames);
    const TextSource source = sourceFor(scripts, needle);
    std::vector<SearchResult> results;
    const auto full = [&] { return int(results.size()) >= query.limit; };
    for (const ScriptRow& script : scripts) {
        if (full())
            break;
        const std::optional<ScriptText> text = source(script);
        if (!text)
            continue;
        const FoldedText folded(text->body());
        int from = 0;
        for (int found = 0; found < MATCHES_PER_SCRIPT && !full(); ++found) {
            const std::optional<Match> match = findFolded(folded, needle, from);
            if (!match)
                break;
            from = match->foldedEnd;
            const int element = text->elementAt(match->start);
            SearchResult r;
            r.id = QStringLiteral("script-%1-%2").arg(script.id).arg(match->start);
            r.type = QStringLiteral("script");
            r.scriptId = script.id;
            r.scriptTitle = script.title;
            r.projectId = script.projectId;
            r.projectName = projectNames.value(script.projectId);
            r.title = text->headingBefore(element).value_or(QStringLiteral("Script Content"));
            r.excerpt = excerptAround(text->body(), match->start, match->end, SCRIPT_EXCERPT_CONTEXT);
            r.matchedText = text->body().mid(match->start, match->end - match->start);
            r.matchIndex = element;
            results.push_back(std::move(r));
        }
    }
    if (!scripts.empty() && !full())
        addNoteMatches(scripts, projectNames, needle, query.limit, results);
    return results;
}

void SearchService::addNoteMatches(const std::vector<ScriptRow>& scripts, const QHash<QString, QString>& projectNames,
                                   const QString& needle, int limit, std::vector<SearchResult>& results) const
{
    QHash<QString, const ScriptRow*> byId;
    QStringList ids;
    for (const ScriptRow& s : scripts) {
        byId.insert(s.id, &s);
        ids.push_back(s.id);
    }
    records::readFieldsAmong(
        m_db, Collection::Notes, {"id", "scriptId", "content", "inlineMarkId", "isResolved"}, "scriptId", ids, {},
        [&](const FieldRow& row) {
            if (int(results.size()) >= limit || row.flag(4))
                return;
            const QString content = row.text(2);
            const FoldedText folded(content);
            const std::optional<Match> match = findFolded(folded, needle, 0);
            const ScriptRow* script = byId.value(row.text(1));
            if (!match || !script || !projectNames.contains(script->projectId))
                return;
            SearchResult r;
            r.id = QStringLiteral("note-%1").arg(row.text(0));
            r.type = QStringLiteral("note");
            r.scriptId = script->id;
            r.scriptTitle = script->title;
            r.projectId = script->projectId;
            r.projectName = projectNames.value(script->projectId);
            r.title = QStringLiteral("Comment");
            r.excerpt = excerptAround(content, match->start, match->end, NOTE_EXCERPT_CONTEXT);
            r.matchedText = content.mid(match->start, match->end - match->start);
            r.matchIndex = 0;
            r.inlineMarkId = row.text(3);
            results.push_back(std::move(r));
        });
}

void orderSearchResults(std::vector<SearchResult>& results, const QString& activeScriptId)
{
    const auto rank = [&](const SearchResult& r) {
        const int group = !activeScriptId.isEmpty() && r.scriptId == activeScriptId ? 0 : 1;
        return group * 2 + (r.type == QLatin1String("script") ? 0 : 1);
    };
    std::stable_sort(results.begin(), results.end(),
                     [&](const SearchResult& a, const SearchResult& b) { return rank(a) < rank(b); });
}

} // namespace lumora
