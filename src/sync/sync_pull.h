#pragma once

#include "common/scheduler.h"
#include "storage/record.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace lumora {

class AuthClient;
class Database;
class SyncQueue;

inline constexpr const char* NO_WATERMARK = "1970-01-01T00:00:00Z";
// Pulled rows written per transaction; the event loop runs between two of them.
inline constexpr int PULL_ROWS_PER_TRANSACTION = 100;
// ... and at most about this much script text, however few rows that is.
inline constexpr std::size_t PULL_BYTES_PER_TRANSACTION = 512 * 1024;
// Changes asked for per request; the backend also keeps a page to about two megabytes.
inline constexpr int PULL_PAGE_SIZE = 200;

struct PullResult {
    bool success = false;
    QString error;
    int inserted = 0;
    int updated = 0;
    int kept = 0;   // pending local records newer than the pulled row or deletion: they stay and are pushed
    int errors = 0;
    int removed = 0; // local records deleted on another device
    QStringList replacedScripts; // scripts whose text the backend's copy replaced
    QStringList removedScripts;
};

// The pull half of the sync engine: asks the backend for the user's rows changed since the watermark,
// page by page, applies each page to the local database in small transactions and then moves the
// watermark to the backend's time at the first page. Where the next page starts is stored after
// every applied page, so a pull that stops half-way (the network, the program closed) resumes there
// instead of fetching a large account from the start again. A pending local record newer than the pulled row keeps its values; a script whose
// unpushed text is replaced is first kept as a version through keepConflictCopy. Deletions made on
// other devices follow the rows (see PulledDeletions).

class SyncPull {
public:
    struct Dependencies {
        Database& db;
        AuthClient& auth;
        Scheduler& scheduler;
        SyncQueue& queue; // receives the pushes of local records that outlive a remote deletion
        // Keeps the local script's text as a version before the backend's text replaces it.
        std::function<void(const Record& localScript)> keepConflictCopy = {};
    };

    explicit SyncPull(Dependencies deps) : m_deps(std::move(deps)) {}

    // done runs once, unless context goes away first.
    void pull(const QString& userId, QObject* context, std::function<void(const PullResult&)> done);

    // The time of the last pull; none when that pull was for another account, whose watermark says
    // nothing about what this one has seen.
    QString watermark(const QString& userId = QString()) const;

    // Where an unfinished pull of this account from this watermark goes on: {"after": the backend's
    // next_after, "startedAt": the backend's time at its first page}; null when there is none.
    nlohmann::json storedCursor(const QString& userId) const;

    // The page size asked for; the tests lower it to cross page boundaries with few rows.
    void setPageSize(int changes) { m_pageSize = changes; }

private:
    struct Apply;
    void requestChanges(const QString& userId, QObject* context, std::function<void(const PullResult&)> done);
    void requestPage(const std::shared_ptr<Apply>& apply);
    bool takePage(const std::shared_ptr<Apply>& apply, const nlohmann::json& body);
    void pageApplied(const std::shared_ptr<Apply>& apply);
    void storeCursor(const Apply& apply);
    void applyNext(const std::shared_ptr<Apply>& apply);
    void applyRow(Apply& apply, const QString& table, const nlohmann::json& row);
    void applyDeletions(Apply& apply, std::size_t from, std::size_t to);
    void finishApply(const std::shared_ptr<Apply>& apply);

    Dependencies m_deps;
    int m_pageSize = PULL_PAGE_SIZE;
};

} // namespace lumora
