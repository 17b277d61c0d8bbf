/*
 * Keeps user preferences as ordinary records, found again through an id derived from the user id.
 */
#include "storage/preferences_service.h"

#include "storage/database.h"

namespace lumora {

PreferencesService::PreferencesService(RecordAccess access) : m_access(access) {}

void PreferencesService::savePreferences(const Record& preferences)
{
    records::save(m_access, Collection::UserPreferences, preferences, QStringLiteral("Preferences ID is required"));
}

std::optional<Record> PreferencesService::loadPreferences(const QString& userId) const
{
    return records::readOrLog(QStringLiteral("Error loading user preferences:"), std::optional<Record>{}, [&] {
        // For user "u1" this looks up "prefs-u1"; a record saved under an id of another form is
        // not found here.
        return m_access.db.findById(Collection::UserPreferences, preferencesId(userId));
    });
}

} // namespace lumora
