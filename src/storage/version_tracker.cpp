/*
 * Decides when a script's document gets an automatic snapshot, by comparing the word count of each
 * save with that of the latest version. open() sets the baseline, contentSaved() moves it towards
 * a snapshot through a quiet timer or a debounce timer, and close() takes a last one if enough has
 * changed. Every path ends in createAutoVersion, which reads the editor's text at that moment,
 * stores it through the version service, resets the baseline and prunes old versions.
 */
#include "storage/version_tracker.h"

#include "common/log.h"
#include "storage/version_service.h"

#include <QDateTime>

#include <cstdlib>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Version Service");

QDate utcDateOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date();
}

} // namespace

VersionTracker::VersionTracker(VersionService& service, Scheduler& scheduler, VersionTrackerContext context)
    : m_service(service), m_scheduler(scheduler), m_context(std::move(context))
{
}

VersionTracker::~VersionTracker()
{
    // Both timer callbacks capture `this`, so neither may be left to fire after the object is
    // gone.
    cancelQuietTimer();
    cancelSnapshotTimer();
}

bool VersionTracker::snapshotPending() const
{
    // An id of 0 means no timer was set; the scheduler has the last word on whether a set one is
    // still due.
    return m_snapshotTimer != 0 && m_scheduler.isScheduled(m_snapshotTimer);
}

QString VersionTracker::editorContent() const
{
    // Without a callback the text is empty, which the callers treat as having nothing to snapshot.
    return m_context.editorContent ? m_context.editorContent() : QString();
}

void VersionTracker::open(const QString& scriptId)
{
    m_scriptId = scriptId;
    m_lastEditTime = m_scheduler.nowMs();
    m_busy = false;
    cancelQuietTimer();

    const std::vector<Record> versions = m_service.listVersions(scriptId);
    // The list is newest first, so the front entry gives the baseline for age and word count.
    if (!versions.empty()) {
        m_lastVersionTime = intField(versions.front(), "createdAt");
        m_lastVersionWords = int(intField(versions.front(), "wordCount"));
    } else {
        // A time of 0 makes a script without versions count as decades old, which leaves the word
        // difference to decide in contentSaved.
        m_lastVersionTime = 0;
        m_lastVersionWords = 0;
    }

    const QString content = editorContent();
    if (!content.isEmpty())
        m_lastSavedWords = countDocumentWords(content);

    // The check date is shared by all scripts: only the first script opened on a date gets a checkpoint.
    const QDate today = utcDateOf(m_scheduler.nowMs());
    if (today == m_lastFirstOfDayCheck)
        return;
    // Noted before the conditions below, so the day's check is used up even when no checkpoint
    // follows.
    m_lastFirstOfDayCheck = today;
    const bool stillOpen = m_context.openScriptId && m_context.openScriptId() == scriptId;
    if (!stillOpen || content.isEmpty() || versions.empty())
        return;
    // A version from the same UTC day already serves as the checkpoint.
    for (const Record& version : versions) {
        if (utcDateOf(intField(version, "createdAt")) == today)
            return;
    }
    log::info(kTag, QStringLiteral("Creating first-of-day checkpoint"));
    createAutoVersion(QStringLiteral("Autosave"));
}

void VersionTracker::contentSaved(const QString& content, const QString& scriptId)
{
    // The baseline belongs to the tracked script, so a save of another one must not be measured
    // against it.
    if (scriptId.isEmpty() || scriptId != m_scriptId)
        return;
    const int words = countDocumentWords(content);
    // Removed words count like added ones, but only the net change shows: replacing 50 words with
    // 50 others gives 0.
    const int diff = std::abs(words - m_lastVersionWords);
    const qint64 now = m_scheduler.nowMs();
    m_lastEditTime = now;
    m_lastSavedWords = words;
    // Each save restarts the wait. If the text has come back close to the baseline, no new quiet
    // timer is set.
    cancelQuietTimer();

    // The largest change is tested first, so it gets its own title even when the last version is
    // also stale.
    if (diff >= BIG_CHANGE_WORD_DIFF) {
        log::info(kTag, QStringLiteral("Big change detected (%1 words)").arg(diff));
        scheduleAutoVersion(QStringLiteral("Large edit"));
    } else if (now - m_lastVersionTime >= STALE_VERSION_AGE_MS && diff >= MEANINGFUL_CHANGE_WORD_DIFF) {
        log::info(kTag, QStringLiteral("Stale version detected (%1s old)").arg((now - m_lastVersionTime) / 1000));
        scheduleAutoVersion(QStringLiteral("Autosave"));
    } else if (diff >= MEANINGFUL_CHANGE_WORD_DIFF) {
        m_quietTimer = m_scheduler.callAfter(QUIET_PERIOD_MS, [this] {
            // The timer has fired, so its id is cleared before anything can try to cancel it.
            m_quietTimer = 0;
            onQuietPeriod();
        });
    }
}

void VersionTracker::onQuietPeriod()
{
    // Gives up if an edit has moved m_lastEditTime since the timer was set.
    if (m_scheduler.nowMs() - m_lastEditTime < QUIET_PERIOD_MS)
        return;
    log::info(kTag, QStringLiteral("Quiet period passed with meaningful change"));
    scheduleAutoVersion(QStringLiteral("Autosave"));
}

void VersionTracker::close()
{
    // Calls createAutoVersion directly, because a debounced snapshot would be cancelled just
    // below.
    if (!m_scriptId.isEmpty() && std::abs(m_lastSavedWords - m_lastVersionWords) >= MEANINGFUL_CHANGE_WORD_DIFF) {
        log::info(kTag, QStringLiteral("Creating version on script close"));
        createAutoVersion(QStringLiteral("Auto-save"));
    }
    cancelQuietTimer();
    cancelSnapshotTimer();
}

void VersionTracker::scheduleAutoVersion(const QString& title)
{
    // One timer for every trigger: a burst of triggers gives one snapshot, named by the latest.
    m_pendingTitle = title;
    cancelSnapshotTimer();
    m_snapshotTimer = m_scheduler.callAfter(AUTO_VERSION_DEBOUNCE_MS, [this] {
        m_snapshotTimer = 0;
        createAutoVersion(m_pendingTitle);
    });
}

void VersionTracker::createAutoVersion(const QString& title)
{
    // The flag is held while the service and the context callbacks run, so a callback that leads
    // back here cannot start a second version.
    if (m_busy) {
        log::info(kTag, QStringLiteral("Auto-version already in progress, skipping"));
        return;
    }
    const QString content = editorContent();
    // The text comes from the editor but is filed under m_scriptId. If the editor had moved on to
    // another script, its text would be stored under the wrong one.
    const bool trackedIsOpen = m_context.openScriptId && m_context.openScriptId() == m_scriptId;
    if (m_scriptId.isEmpty() || content.isEmpty() || !trackedIsOpen)
        return;

    m_busy = true;
    try {
        const int words = countDocumentWords(content);
        VersionOptions options;
        options.title = title;
        if (m_context.cursorPosition)
            options.cursorPosition = m_context.cursorPosition();
        options.createdBy = m_context.currentUserId ? m_context.currentUserId() : QString();
        options.isAutoSave = true;
        if (m_context.sceneCount)
            options.sceneCount = m_context.sceneCount();
        if (m_context.characterCount)
            options.characterCount = m_context.characterCount();
        options.wordCount = words;

        const VersionResult result = m_service.createScriptVersion(m_scriptId, content, options);
        if (result.success) {
            // The baseline moves only on success. After a failure the difference remains, so a
            // later save can trigger another try.
            m_lastVersionTime = intField(*result.version, "createdAt");
            m_lastVersionWords = words;
            if (m_context.versionCreated)
                m_context.versionCreated(*result.version);
            log::info(kTag, QStringLiteral("Created auto-version: ") + title);
            // A failed prune does not affect the version just made; pruneVersions has logged it,
            // and no ids are announced.
            const PruneResult pruned = m_service.pruneVersions(m_scriptId);
            if (pruned.success && !pruned.removedIds.isEmpty() && m_context.versionsPruned)
                m_context.versionsPruned(pruned.removedIds);
        } else {
            log::error(kTag, QStringLiteral("Error creating auto-version: ") + result.error);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error creating auto-version: ") + QString::fromUtf8(e.what()));
    }
    // The catch falls through to here, so a failed attempt does not block later ones.
    m_busy = false;
}

void VersionTracker::cancelQuietTimer()
{
    if (m_quietTimer != 0)
        m_scheduler.cancel(m_quietTimer);
    m_quietTimer = 0;
}

void VersionTracker::cancelSnapshotTimer()
{
    if (m_snapshotTimer != 0)
        m_scheduler.cancel(m_snapshotTimer);
    m_snapshotTimer = 0;
}

} // namespace lumora
