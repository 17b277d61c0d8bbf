#pragma once

#include "storage/record.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumora {

class Database;
class SyncQueue;

// The key of get_changes_since's answer that lists deletions; no table can be named so.
inline constexpr const char* DELETIONS_KEY = "@deleted";

// A row removed on the backend: its table, id and the backend's time of the removal (milliseconds).
struct PulledDeletion {
    QString table;
    QString id;
    qint64 deletedAt = 0;
};

// The deletions of an answer: projects first, then scripts, then the rest, each in the answer's order,
// so that a script kept for a later local change keeps the rows deleted along with it. Malformed
// entries are logged and skipped.
std::vector<PulledDeletion> deletionsOf(const nlohmann::json& answer);

// Brings deletions made on other devices to the local database. A script goes with everything that
// belongs to it, a project with its scripts, as the trash's permanent delete does; their queue items
// go too. A record changed here after the deletion (pending, or refused, with a later
// localModifiedAt) wins: it stays, with the script or project it belongs to, and is queued again
// whole so that the backend gets the complete record back (a field update alone cannot recreate it).
//
// apply() runs inside the caller's transaction and throws on a database error; the pushes of kept
// records are handed out by takeRequeued() for the caller to queue once the transaction holds.
class PulledDeletions {
public:
    explicit PulledDeletions(Database& db) : m_db(db) {}

    void apply(const PulledDeletion& deletion);

    struct Requeue {
        QString collection;
        Record record;
    };
    std::vector<Requeue> takeRequeued();

    int removed() const { return m_removed; }
    int kept() const { return m_kept; }
    // Scripts removed so far, for whoever shows them.
    const QStringList& removedScripts() const { return m_removedScripts; }

private:
    bool applyToScript(const QString& scriptId, qint64 deletedAt);
    void applyToProject(const QString& projectId, qint64 deletedAt);
    void applyToRecord(const QString& collection, const QString& id, qint64 deletedAt);
    void remove(const QString& collection, const QString& id);
    void keep(const QString& collection, Record record, qint64 deletedAt);
    void dropQueueItems(const QString& collection, const QString& id);

    Database& m_db;
    std::optional<QHash<QString, QStringList>> m_queueItems; // collection/document -> queue item ids
    std::vector<Requeue> m_requeued;
    QSet<QString> m_keptKeys; // collection/id of every record kept, whose own deletion no longer applies
    QStringList m_removedScripts;
    int m_removed = 0;
    int m_kept = 0;
};

} // namespace lumora
