/*
 * Saves projects through records::save and reads them straight from the database, split into those
 * in the trash and those outside it. Both lists filter by user unless the injected callback calls
 * the user anonymous.
 */
#include "storage/project_service.h"

#include "storage/database.h"

namespace lumora {

ProjectService::ProjectService(RecordAccess access, std::function<bool(const QString&)> isAnonymousUser)
    : m_access(access), m_isAnonymousUser(std::move(isAnonymousUser))
{
}

void ProjectService::saveProject(const Record& project)
{
    records::save(m_access, Collection::Projects, project, QStringLiteral("Project ID is required"));
}

std::vector<Record> ProjectService::listProjects(const QString& userId) const
{
    return records::readOrLog(QStringLiteral("Error loading projects:"), std::vector<Record>{}, [&] {
        Selector selector;
        // For the anonymous user the selector stays empty, so it matches every project.
        if (!isAnonymousUser(userId))
            selector.eq("userId", userId);
        std::vector<Record> projects =
            m_access.db.find(Collection::Projects, selector, Sort{{"userId"}, {"id"}});
        // A deletedAt that is absent, not a number or 0 counts as not trashed, so such projects
        // stay in the list.
        std::erase_if(projects, records::isTrashed);
        return projects;
    });
}

std::optional<Record> ProjectService::getProject(const QString& id) const
{
    // No trash filter here: a trashed project is returned too.
    return records::readOrLog(QStringLiteral("Error getting project:"), std::optional<Record>{},
                              [&] { return m_access.db.findById(Collection::Projects, id); });
}

std::vector<Record> ProjectService::listTrashedProjects(const QString& userId) const
{
    return records::readOrLog(QStringLiteral("Error loading trashed projects:"), std::vector<Record>{}, [&] {
        Selector selector;
        if (!isAnonymousUser(userId))
            selector.eq("userId", userId);
        // The same bound as in records::isTrashed; the two must agree, or a project could appear
        // in both lists or in neither.
        selector.gt("deletedAt", 0);
        return m_access.db.find(Collection::Projects, selector, Sort{{"userId"}, {"id"}});
    });
}

} // namespace lumora
