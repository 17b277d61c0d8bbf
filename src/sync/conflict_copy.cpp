/*
 * Builds the callback that saves a script's local text as a new version and throws if that fails.
 * The callback keeps references to both services, so they must outlive it.
 */
#include "sync/conflict_copy.h"

#include "common/error.h"
#include "common/log.h"
#include "storage/content_store.h"
#include "storage/version_service.h"

namespace lumora {

std::function<void(const Record&)> conflictCopyKeeper(VersionService& versions, ContentStore& content,
                                                      std::function<QString()> currentUserId)
{
    return [&versions, &content, currentUserId = std::move(currentUserId)](const Record& localScript) {
        const QString scriptId = recordId(localScript);
        VersionOptions options;
        options.title = CONFLICT_COPY_TITLE;
        // Asked at each call, not when the callback is built, so the copy carries whoever is
        // signed in then. Without a provider the author is left empty.
        options.createdBy = currentUserId ? currentUserId() : QString();
        options.cursorPosition = optionalString(localScript, "cursorPosition");
        const VersionResult kept = versions.createScriptVersion(scriptId, content.contentOf(localScript), options);
        if (!kept.success)
            throw Error(QStringLiteral("Could not keep the local text of %1: %2").arg(scriptId, kept.error));
        log::info(QStringLiteral("Sync"), QStringLiteral("Kept the local text of %1 as a conflict copy").arg(scriptId));
    };
}

} // namespace lumora
