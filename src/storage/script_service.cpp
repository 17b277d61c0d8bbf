/*
 * Reads scripts by project, by id and from the trash, and passes saves on to the content store.
 * The listings run their queries inside readOrLog(), with an empty list as the result of a failed
 * read. Single scripts go through readScript(), which reports a failure in its result;
 * loadScript() and loadTrashedScript() build on it, log the error and return nothing. The summary
 * and trash listings take a deletedAt above 0 as the mark of a trashed script.
 */
#include "storage/script_service.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/content_store.h"
#include "storage/database.h"

namespace lumora {

// The content store is kept by reference and must outlive the service.
ScriptService::ScriptService(RecordAccess access, ContentStore& content)
    : m_access(access), m_content(content)
{
}

void ScriptService::saveScript(const Record& script)
{
    m_content.saveScript(script);
}

std::vector<Record> ScriptService::listScripts(const QString& projectId) const
{
    return records::readOrLog(QStringLiteral("Error loading scripts:"), std::vector<Record>{}, [&] {
        std::vector<Record> scripts =
            m_access.db.find(Collection::Scripts, Selector().eq("projectId", projectId), Sort{{"id"}});
        std::erase_if(scripts, records::isTrashed);
        return scripts;
    });
}

std::vector<ScriptSummary> ScriptService::listScriptSummaries(const QStringList& projectIds) const
{
    return records::readOrLog(QStringLiteral("Error loading scripts:"), std::vector<ScriptSummary>{}, [&] {
        std::vector<ScriptSummary> scripts;
        // The row getters in the callback count by position in this list, so id is 0 and deletedAt
        // is 4: a change to the list means changing those numbers too.
        records::readFieldsAmong(m_access.db, Collection::Scripts, {"id", "projectId", "title", "isFavorite", "deletedAt"},
                                 "projectId", projectIds, Sort{{"id"}}, [&](const FieldRow& row) {
                                     if (row.number(4) > 0)
                                         return; // in the trash
                                     scripts.push_back({row.text(0), row.text(1), row.text(2), row.flag(3)});
                                 });
        return scripts;
    });
}

std::vector<Record> ScriptService::listAllScripts(const QString& projectId) const
{
    return records::readOrLog(QStringLiteral("Error loading all scripts:"), std::vector<Record>{}, [&] {
        return m_access.db.find(Collection::Scripts, Selector().eq("projectId", projectId), Sort{{"id"}});
    });
}

ScriptReadResult ScriptService::readScript(const QString& id) const
{
    // Returned with both members empty, it means that the record does not exist.
    ScriptReadResult result;
    try {
        std::optional<Record> script = m_access.db.findById(Collection::Scripts, id);
        if (!script)
            return result;
        if (boolField(*script, "isCompressed"))
            (*script)["content"] = m_content.contentOf(*script);
        // Moved in last: when contentOf() throws, script stays empty and error alone is set.
        result.script = std::move(script);
    } catch (const Error& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

std::optional<Record> ScriptService::loadScript(const QString& id) const
{
    ScriptReadResult result = readScript(id);
    if (!result.error.isEmpty())
        records::logReadError(QStringLiteral("Error loading script:"), result.error);
    return std::move(result.script);
}

std::vector<Record> ScriptService::listTrashedScripts() const
{
    return records::readOrLog(QStringLiteral("Error loading trashed scripts:"), std::vector<Record>{}, [&] {
        return m_access.db.find(Collection::Scripts, Selector().gt("deletedAt", 0), Sort{{"id"}});
    });
}

std::optional<Record> ScriptService::loadTrashedScript(const QString& id) const
{
    ScriptReadResult result = readScript(id);
    if (!result.error.isEmpty()) {
        records::logReadError(QStringLiteral("Error loading trashed script:"), result.error);
        return std::nullopt;
    }
    // A missing record passes by this check and comes back as nothing, without the warning.
    if (result.script && !records::isTrashed(*result.script)) {
        log::warn(QStringLiteral("DB Service"), QStringLiteral("Script %1 is not in trash").arg(id));
        return std::nullopt;
    }
    return std::move(result.script);
}

bool ScriptService::setFavorite(const QString& scriptId, bool isFavorite)
{
    // The edit sets one field and leaves the text alone, so the content store is not involved.
    return records::updateFields(
        m_access, Collection::Scripts, scriptId, [&](Record& r) { r["isFavorite"] = isFavorite; }, {},
        QStringLiteral("Error toggling script favorite:"));
}

} // namespace lumora
