#pragma once

#include "storage/record_access.h"

#include <optional>

namespace lumora {

// The `user_preferences` collection: one record "prefs-<userId>" per user. Reads never throw; saves
// throw lumora::Error.
class PreferencesService {
public:
    explicit PreferencesService(RecordAccess access);

    static QString preferencesId(const QString& userId) { return QStringLiteral("prefs-") + userId; }

    // Throws "Preferences ID is required" or the save's failure.
    void savePreferences(const Record& preferences);
    std::optional<Record> loadPreferences(const QString& userId) const;

private:
    mutable RecordAccess m_access;
};

} // namespace lumora
