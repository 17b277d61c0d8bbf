#pragma once

#include "storage/record.h"

#include <QString>

#include <functional>

namespace lumora {

class ContentStore;
class VersionService;

inline const QString CONFLICT_COPY_TITLE = QStringLiteral("Conflict copy");

// What the pull calls before the backend's text replaces a script's unpushed one: the local text becomes
// a version titled "Conflict copy" (the history panel lists it like any other). Throws lumora::Error when
// the version cannot be stored, so that the pull keeps the local record rather than lose its words.
std::function<void(const Record&)> conflictCopyKeeper(VersionService& versions, ContentStore& content,
                                                      std::function<QString()> currentUserId);

} // namespace lumora
