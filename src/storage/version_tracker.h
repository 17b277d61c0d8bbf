#pragma once

#include "common/scheduler.h"
#include "storage/record.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumora {

class VersionService;

inline constexpr int BIG_CHANGE_WORD_DIFF = 100;
inline constexpr int MEANINGFUL_CHANGE_WORD_DIFF = 5;
inline constexpr qint64 STALE_VERSION_AGE_MS = 120000;
inline constexpr qint64 QUIET_PERIOD_MS = 5000;
inline constexpr qint64 AUTO_VERSION_DEBOUNCE_MS = 1000;

// What the tracker reads from and tells the editor state. Every member may be left empty.
struct VersionTrackerContext {
    std::function<QString()> openScriptId;
    std::function<QString()> editorContent;
    std::function<std::optional<QString>()> cursorPosition;
    std::function<QString()> currentUserId; // "unknown" when empty
    std::function<int()> sceneCount;
    std::function<int()> characterCount;
    // A new automatic snapshot, to put in front of the loaded list.
    std::function<void(const Record&)> versionCreated;
    // Snapshots removed by thinning, to drop from the loaded list.
    std::function<void(const QStringList&)> versionsPruned;
};

// Decides when the open script gets an automatic snapshot: after a big change, after a meaningful
// change once the last snapshot is stale or typing has paused, on the first open of a UTC day and on
// close. One tracker follows the open script for the whole run; time comes from the scheduler.
class VersionTracker {
public:
    VersionTracker(VersionService& service, Scheduler& scheduler, VersionTrackerContext context);
    ~VersionTracker();
    VersionTracker(const VersionTracker&) = delete;
    VersionTracker& operator=(const VersionTracker&) = delete;

    // After the script is loaded into the editor.
    void open(const QString& scriptId);
    // After each autosave of the script's content.
    void contentSaved(const QString& content, const QString& scriptId);
    // Before another script is loaded.
    void close();

    QString trackedScriptId() const { return m_scriptId; }
    bool isBusy() const { return m_busy; }
    bool snapshotPending() const;
    qint64 lastVersionTime() const { return m_lastVersionTime; }
    int lastVersionWordCount() const { return m_lastVersionWords; }

private:
    void scheduleAutoVersion(const QString& title);
    void createAutoVersion(const QString& title);
    void onQuietPeriod();
    void cancelQuietTimer();
    void cancelSnapshotTimer();
    QString editorContent() const;

    VersionService& m_service;
    Scheduler& m_scheduler;
    VersionTrackerContext m_context;

    QString m_scriptId;
    int m_lastVersionWords = 0;
    qint64 m_lastVersionTime = 0;
    qint64 m_lastEditTime = 0;
    int m_lastSavedWords = 0;
    QDate m_lastFirstOfDayCheck;
    TimerId m_quietTimer = 0;
    TimerId m_snapshotTimer = 0;
    QString m_pendingTitle;
    bool m_busy = false;
};

} // namespace lumora
