/*
 * Finds a query in the scripts and comments of a user's live projects. search() and
 * searchContents() differ only in the Reader they hand to run(), which guards against short
 * queries and exceptions. collect() then does the work: it lists the scripts, searches each text,
 * and turns to the comments only while the limit leaves room. Matching happens on folded text, and
 * FoldedText maps each hit back to the original, from which excerpts and matched stretches are
 * cut. orderSearchResults() finally moves the active script's results to the front.
 */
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

// deletedAt is the column's position in the row, not a time. A null, zero or negative value in
// that column counts as not deleted.
bool isLive(const FieldRow& row, int deletedAt)
{
    return row.isNull(deletedAt) || row.integer(deletedAt) <= 0;
}

// The text from `context` characters before the match to as many after it, "..." marking each cut.
// A cut never splits a surrogate pair.
QString excerptAround(const QString& text, int start, int end, int context)
{
    // In a text of 100 characters with a match from 40 to 45 and a context of 10, from is 30 and
    // to is 55: 25 characters with "..." on both sides. A side that is clamped to the text's own
    // end gets no dots.
    int from = std::max(0, start - context);
    int to = std::min(int(text.size()), end + context);
    // A low surrogate at from has its high half just before the cut, and one at to has its high
    // half just inside it. Both cuts therefore move outwards, and the excerpt can be one unit
    // longer on each side than context asks.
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

// Mixes two coordinate systems: start and end cut the original text, while foldedEnd is only good
// as the place in the folded text where the next search goes on.
struct Match {
    int start = 0; // in the original text
    int end = 0;
    int foldedEnd = 0;
};

// Both needle and from belong to the folded text, so the needle must have gone through
// foldForSearch() as well. The hit is mapped back at its two ends separately, because folded and
// original positions need not agree.
std::optional<Match> findFolded(const FoldedText& folded, const QString& needle, int from)
{
    const qsizetype at = folded.text().indexOf(needle, from);
    if (at < 0)
        return std::nullopt;
    const int foldedEnd = int(at + needle.size());
    return Match{folded.originalStart(int(at)), folded.originalEnd(foldedEnd), foldedEnd};
}


struct ScriptRow {
    QString id;
    QString title;
    QString projectId;
};

// A comment in the shape both readers deliver. Only unresolved comments become rows, so there is
// no field for that state.
struct NoteRow {
    QString id;
    QString scriptId;
    QString content;
    QString inlineMarkId;
    qint64 createdAt = 0;
};

// Comments script by script in search order, oldest first within a script.
void orderNotes(std::vector<NoteRow>& notes, const QHash<QString, int>& scriptPosition)
{
    std::sort(notes.begin(), notes.end(), [&](const NoteRow& a, const NoteRow& b) {
        // value() gives 0 for an unknown script, which would mix its comments with those of the
        // first one; the readers return only comments of scripts that have a position.
        const int pa = scriptPosition.value(a.scriptId), pb = scriptPosition.value(b.scriptId);
        if (pa != pb)
            return pa < pb;
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        // std::sort does not keep the order of equal elements, so the id settles comments of the
        // same time and the result order stays the same from search to search.
        return a.id < b.id;
    });
}

} // namespace

// Where a search reads its scripts, their texts and the comments.
class SearchService::Reader {
public:
    virtual ~Reader() = default;
    // The live scripts among these ids, in their order.
    virtual std::vector<ScriptRow> scripts(const QStringList& ids) = 0;
    // The script's text, or nothing when it surely holds no match; position counts the scripts read.
    virtual std::optional<ScriptText> text(const ScriptRow& script, int position) = 0;
    // The unresolved comments of these scripts, in any order.
    virtual std::vector<NoteRow> notes(const QHash<QString, int>& scripts) = 0;
};

// The plain way: every record decoded, every content decompressed and read as a document.
class SearchService::ContentReader final : public SearchService::Reader {
public:
    explicit ContentReader(const Database& db) : m_db(db) {}

    std::vector<ScriptRow> scripts(const QStringList& ids) override
    {
        std::vector<ScriptRow> rows;
        // The numbers used in the callback are positions in this field list, so a field added in
        // the middle shifts them: 3 is deletedAt.
        records::readFieldsAmong(m_db, Collection::Scripts, {"id", "title", "projectId", "deletedAt"}, "id", ids, {},
                                 [&](const FieldRow& row) {
                                     if (isLive(row, 3))
                                         rows.push_back({row.text(0), row.text(1), row.text(2)});
                                 });
        QHash<QString, int> position;
        for (int i = 0; i < ids.size(); ++i)
            position.insert(ids[i], i);
        // The rows are put back into the order of ids here, since collect() uses a script's place
        // in this list as its search position.
        std::sort(rows.begin(), rows.end(),
                  [&](const ScriptRow& a, const ScriptRow& b) { return position.value(a.id) < position.value(b.id); });
        return rows;
    }

    std::optional<ScriptText> text(const ScriptRow& script, int) override
    {
        std::optional<QString> content;
        bool compressed = false;
        m_db.readFields(Collection::Scripts, {"content", "isCompressed"}, Selector().eq("id", script.id), {},
                        [&](const FieldRow& row) {
                            if (!row.isNull(0))
                                content = row.text(0);
                            compressed = row.flag(1);
                        });
        // Unlike the other reader this one rules no script out beforehand: null content becomes a
        // text without elements, in which the search then finds nothing.
        return SearchIndex::textOfContent(content, compressed);
    }

    std::vector<NoteRow> notes(const QHash<QString, int>& scripts) override
    {
        std::vector<NoteRow> rows;
        records::readFieldsAmong(m_db, Collection::Notes,
                                 {"id", "scriptId", "content", "inlineMarkId", "isResolved", "createdAt"}, "scriptId",
                                 scripts.keys(), {}, [&](const FieldRow& row) {
                                     if (!row.flag(4))
                                         rows.push_back({row.text(0), row.text(1), row.text(2), row.text(3), row.integer(5)});
                                 });
        return rows;
    }

private:
    const Database& m_db;
};

// Through the derived lists and texts: the scripts listed and the comments read without decoding a
// record, a script's text read without decompressing or parsing, and past the first few scripts only
// those the trigram index names.
class SearchService::IndexReader final : public SearchService::Reader {
public:
    // A common word fills the results within the first scripts; asking the index first would cost more.
    static constexpr int READ_BEFORE_NARROWING = 8;

    IndexReader(Database& db, SearchIndex& index, QString needle) : m_db(db), m_index(index), m_needle(std::move(needle)) {}

    std::vector<ScriptRow> scripts(const QStringList& ids) override
    {
        // The whole list is fetched once and looked up by id. Walking ids rather than the list
        // keeps the order asked for without a sort.
        const QHash<QString, SearchScriptRow> listed = m_index.texts().scripts();
        std::vector<ScriptRow> rows;
        for (const QString& id : ids) {
            const auto it = listed.find(id);
            if (it != listed.end() && it->deletedAt <= 0)
                rows.push_back({id, it->title, it->projectId});
        }
        QStringList live;
        for (const ScriptRow& r : rows)
            live.push_back(r.id);
        // Missing rows are derived before m_indexed is read, so the scripts just derived are
        // already in it and text() can take their stored rows.
        m_index.refresh(live);
        m_indexed = m_index.texts().indexedIds();
        return rows;
    }

    std::optional<ScriptText> text(const ScriptRow& script, int position) override
    {
        // Positions count from 0, so the first eight scripts, 0 to 7, are read without asking the
        // index, and the ninth triggers narrow(). m_narrowed keeps that to once per search.
        if (position >= READ_BEFORE_NARROWING && !m_narrowed)
            narrow();
        // The candidates say something only about scripts that have a row. One without a row would
        // be missing from them even if it held the needle, so it skips this block and is derived
        // from its content.
        if (m_indexed.contains(script.id)) {
            if (m_candidates && !m_candidates->contains(script.id))
                return std::nullopt;
            if (const auto row = m_index.texts().row(script.id)) {
                if (auto text = ScriptText::fromStored(row->body, row->elements))
                    return text;
            }
        }
        // Changed since the rows were looked at (or a row that does not read back): from the content.
        return m_index.derive(script.id);
    }

    std::vector<NoteRow> notes(const QHash<QString, int>& scripts) override
    {
        std::vector<NoteRow> rows;
        for (SearchNoteRow& n : m_index.texts().unresolvedNotes()) {
            if (scripts.contains(n.scriptId))
                rows.push_back({std::move(n.id), std::move(n.scriptId), std::move(n.content), std::move(n.inlineMarkId),
                                n.createdAt});
        }
        return rows;
    }

private:
    void narrow()
    {
        // The flag is needed beside m_candidates, because an empty m_candidates alone would not
        // show that the index had already been asked.
        m_narrowed = true;
        // One view of the rows and their index, so that no row counts as indexed but missing from it.
        m_db.readSnapshot([&] {
            m_indexed = m_index.texts().indexedIds();
            m_candidates = m_index.texts().candidates(m_needle);
        });
    }

    Database& m_db;
    SearchIndex& m_index;
    QString m_needle;
    QSet<QString> m_indexed;
    // Without a value no script is left out; an empty set, by contrast, leaves out each indexed
    // one. A script named here is still searched in full, so naming too many costs time but gives
    // no wrong result.
    std::optional<QSet<QString>> m_candidates;
    bool m_narrowed = false;
};

SearchService::SearchService(Database& db, SearchIndex& index) : m_db(db), m_index(index) {}

std::vector<SearchResult> SearchService::search(const SearchQuery& query) const
{
    // The reader needs the needle folded exactly as collect() folds it, or the index could rule
    // out a script in which the search would find a match.
    IndexReader reader(m_db, m_index, foldForSearch(query.text));
    return run(query, reader);
}

// Gives the same kind of results as search() from the stored content alone, without using or
// filling the derived rows.
std::vector<SearchResult> SearchService::searchContents(const SearchQuery& query) const
{
    ContentReader reader(m_db);
    return run(query, reader);
}

std::vector<SearchResult> SearchService::run(const SearchQuery& query, Reader& reader) const
{
    // Spaces around the query do not count towards the minimum length, but they are not removed:
    // collect() folds the query text as it was typed.
    if (query.text.trimmed().size() < MIN_QUERY_LENGTH || query.limit <= 0)
        return {};
    try {
        std::vector<SearchResult> results = collect(query, reader);
        orderSearchResults(results, query.activeScriptId);
        return results;
    } catch (const std::exception& e) {
        // An exception ends in the log and an empty list, so to the caller a failed search looks
        // like one without matches. Results collected before the failure are lost with it.
        log::error(kTag, QStringLiteral("Error searching: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log::error(kTag, QStringLiteral("Error searching: unknown error"));
    }
    return {};
}

QStringList SearchService::scriptIdsInOrder(const QStringList& projectIds) const
{
    // Only the id, which stands before the stored text in the row: the rest is read elsewhere.
    QStringList ids;
    // projectIds comes from a hash and has no order of its own, hence the sort by project id. Both
    // readers keep the order of this list, which decides which scripts are searched first and so
    // which matches fit within the limit.
    records::readFieldsAmong(m_db, Collection::Scripts, {"id"}, "projectId", projectIds, Sort{{"projectId"}},
                             [&](const FieldRow& row) { ids.push_back(row.text(0)); });
    return ids;
}

namespace {

void addScriptMatches(const ScriptRow& script, const QString& projectName, const ScriptText& text,
                      const QString& needle, int limit, std::vector<SearchResult>& results)
{
    const FoldedText folded(text.body());
    int from = 0;
    // Two bounds apply: found counts this script's matches, while results already holds those of
    // earlier scripts. With a limit of 30 and 28 results present, at most two more are added here.
    for (int found = 0; found < SearchService::MATCHES_PER_SCRIPT && int(results.size()) < limit; ++found) {
        const std::optional<Match> match = findFolded(folded, needle, from);
        if (!match)
            break;
        // The next search starts behind this match, so matches never overlap: "aa" in "aaaa" is
        // found at 0 and 2, not at 1.
        from = match->foldedEnd;
        const int element = text.elementAt(match->start);
        SearchResult r;
        // The offset is the match's start in the original body, which keeps the ids of several
        // matches in one script apart.
        r.id = QStringLiteral("script-%1-%2").arg(script.id).arg(match->start);
        r.type = QStringLiteral("script");
        r.scriptId = script.id;
        r.scriptTitle = script.title;
        r.projectId = script.projectId;
        r.projectName = projectName;
        r.title = text.headingBefore(element).value_or(QStringLiteral("Script Content"));
        r.excerpt = excerptAround(text.body(), match->start, match->end, SearchService::SCRIPT_EXCERPT_CONTEXT);
        r.matchedText = text.body().mid(match->start, match->end - match->start);
        r.matchIndex = element;
        results.push_back(std::move(r));
    }
}

// Looks for the first match only, so a comment gives at most one result and its id needs no
// offset.
std::optional<SearchResult> noteMatch(const NoteRow& note, const ScriptRow& script, const QString& projectName,
                                      const QString& needle)
{
    const FoldedText folded(note.content);
    const std::optional<Match> match = findFolded(folded, needle, 0);
    if (!match)
        return std::nullopt;
    SearchResult r;
    r.id = QStringLiteral("note-%1").arg(note.id);
    r.type = QStringLiteral("note");
    r.scriptId = script.id;
    r.scriptTitle = script.title;
    r.projectId = script.projectId;
    r.projectName = projectName;
    r.title = QStringLiteral("Comment");
    r.excerpt = excerptAround(note.content, match->start, match->end, SearchService::NOTE_EXCERPT_CONTEXT);
    r.matchedText = note.content.mid(match->start, match->end - match->start);
    r.matchIndex = 0;
    r.inlineMarkId = note.inlineMarkId;
    return r;
}

} // namespace

std::vector<SearchResult> SearchService::collect(const SearchQuery& query, Reader& reader) const
{
    const QString needle = foldForSearch(query.text);
    QHash<QString, QString> projectNames;
    const bool read = m_db.readFields(Collection::Projects, {"id", "name", "deletedAt"}, Selector().eq("userId", query.userId),
                                      {}, [&](const FieldRow& row) {
                                          if (isLive(row, 2))
                                              projectNames.insert(row.text(0), row.text(1));
                                      });
    // An exception rather than an empty return, so that run() logs the failed read; having no live
    // project is an ordinary outcome and returns quietly below.
    if (!read)
        throw std::runtime_error("the projects could not be read");
    if (projectNames.isEmpty())
        return {};
    // Only ids of live projects are passed on, so a script in a deleted project is not searched
    // even when the script itself is not deleted.
    const std::vector<ScriptRow> scripts = reader.scripts(scriptIdsInOrder(projectNames.keys()));
    std::vector<SearchResult> results;
    const auto full = [&] { return int(results.size()) >= query.limit; };
    for (int i = 0; i < int(scripts.size()) && !full(); ++i) {
        const ScriptRow& script = scripts[std::size_t(i)];
        // Nothing here means that the reader ruled the script out or could not get its text; the
        // search goes on with the next one.
        if (const std::optional<ScriptText> text = reader.text(script, i))
            addScriptMatches(script, projectNames.value(script.projectId), *text, needle, query.limit, results);
    }
    // Script matches have the first claim on the limit: once they fill it, the comments are not
    // even read.
    if (scripts.empty() || full())
        return results;
    // Serves three purposes: its keys tell the reader whose comments to return, its values order
    // them, and the same values lead from a comment back to its script.
    QHash<QString, int> position;
    for (int i = 0; i < int(scripts.size()); ++i)
        position.insert(scripts[std::size_t(i)].id, i);
    std::vector<NoteRow> notes = reader.notes(position);
    orderNotes(notes, position);
    for (const NoteRow& note : notes) {
        if (full())
            break;
        // Relies on the reader having returned only comments of these scripts, since an unknown id
        // would give position 0 and so the first script's title and project.
        const ScriptRow& script = scripts[std::size_t(position.value(note.scriptId))];
        if (auto r = noteMatch(note, script, projectNames.value(script.projectId), needle))
            results.push_back(std::move(*r));
    }
    return results;
}

// Changes only the order. The stable sort keeps results of equal rank as they were collected, so
// matches stay in text order within a script and comments stay oldest first.
void orderSearchResults(std::vector<SearchResult>& results, const QString& activeScriptId)
{
    const auto rank = [&](const SearchResult& r) {
        // The ranks are 0 for the active script's text, 1 for its comments, 2 for other scripts'
        // texts and 3 for their comments. A comment in the active script thus comes before a text
        // match elsewhere. With no active script only 2 and 3 occur.
        const int group = !activeScriptId.isEmpty() && r.scriptId == activeScriptId ? 0 : 1;
        return group * 2 + (r.type == QLatin1String("script") ? 0 : 1);
    };
    std::stable_sort(results.begin(), results.end(),
                     [&](const SearchResult& a, const SearchResult& b) { return rank(a) < rank(b); });
}

} // namespace lumora
