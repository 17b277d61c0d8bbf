#pragma once

#include "storage/record_access.h"

#include <functional>
#include <optional>
#include <vector>

namespace lumora {

// The `projects` collection. Reads never throw (they log and return empty); saves throw lumora::Error.
class ProjectService {
public:
    // isAnonymousUser tells whether a user id is the installation's anonymous guest, who sees every
    // local project; without it no user counts as anonymous.
    ProjectService(RecordAccess access, std::function<bool(const QString&)> isAnonymousUser = {});

    // Throws "Project ID is required" or the save's failure.
    void saveProject(const Record& project);

    // The user's projects that are not in the trash (every project for the anonymous user), by userId
    // then id.
    std::vector<Record> listProjects(const QString& userId) const;
    std::optional<Record> getProject(const QString& id) const;
    // The user's projects in the trash (every trashed project for the anonymous user).
    std::vector<Record> listTrashedProjects(const QString& userId) const;

    bool isAnonymousUser(const QString& userId) const { return m_isAnonymousUser && m_isAnonymousUser(userId); }

private:
    mutable RecordAccess m_access;
    std::function<bool(const QString&)> m_isAnonymousUser;
};

} // namespace lumora
