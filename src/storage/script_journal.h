#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumora {

// A change of a script that may not be in the database yet: the whole text as the editor had it, and
// the hashes of the stored texts it was made on top of. At start it is applied only when the record
// still holds one of those texts; anything else in the record is newer.
struct JournalEntry {
    QString scriptId;
    QString content;
    QStringList baseHashes;
    qint64 changedAtMs = 0;
};

// One journal file found at start: its entry, or why it cannot be used.
struct JournalFile {
    QString path;
    std::optional<JournalEntry> entry;
    QString problem;
};

// The journal beside the database: one small file per script with an unwritten change, each written
// whole to a new file, synced to disk and renamed over the old one, with a checksum so that a torn or
// altered file is recognised and never applied. record() and discard() only hand the work to the
// journal's own thread; a newer entry for a script replaces one not yet written. The file of a script
// is named by the hash of its id, so no id can lead outside the folder.
class ScriptJournal {
public:
    explicit ScriptJournal(QString folder);
    // Writes what was handed over and not yet written before it returns.
    ~ScriptJournal();
    ScriptJournal(const ScriptJournal&) = delete;
    ScriptJournal& operator=(const ScriptJournal&) = delete;

    const QString& folder() const { return m_folder; }
    QString fileFor(const QString& scriptId) const;

    // baseTexts are hashed on the journal's thread; QString copies share their data, so handing them
    // over costs nothing on the caller's.
    void record(const QString& scriptId, const QString& content, const QStringList& baseTexts, qint64 changedAtMs);
    // The same with the text made on the journal's thread: content must be safe to run there and touch
    // nothing but what it owns (a serialiser over its own copy of the document).
    void record(const QString& scriptId, std::function<QString()> content, const QStringList& baseTexts,
                qint64 changedAtMs);
    // The script has nothing unwritten any more: its file goes.
    void discard(const QString& scriptId);
    // Blocks until everything handed over is on disk (or failed).
    void waitUntilWritten();
    // How many entries reached the disk; for tests and measurements.
    int writtenCount() const;

    // Every journal file in the folder (files of other kinds are left out).
    std::vector<JournalFile> readAll() const;
    static JournalFile read(const QString& path);
    // Writes entry to path durably; false with the reason on failure, and the old file is left as it was.
    static bool write(const QString& path, const JournalEntry& entry, QString* error = nullptr);
    static bool remove(const QString& path);
    static QString hashOf(const QString& text);

private:
    struct Pending {
        bool discard = false;
        std::function<QString()> content;
        QStringList baseTexts;
        qint64 changedAtMs = 0;
    };
    void enqueue(const QString& scriptId, Pending pending);
    void run();
    void perform(const QString& scriptId, const Pending& pending);

    QString m_folder;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<QString, Pending> m_pending;
    bool m_working = false;
    bool m_stopping = false;
    bool m_lastWriteFailed = false;
    int m_written = 0;
    std::thread m_thread;
};

} // namespace lumora
