#pragma once

#include <QHash>
#include <QString>

namespace lumora {

class Database;
class SyncQueue;
class Clock;

struct OwnershipTransferResult {
    bool success = false;
    int transferredProjects = 0;
    int transferredVersions = 0;
    int transferredNotes = 0;
    QString error;
    // Records that another account had pushed and that got new ids (old id -> new id).
    QHash<QString, QString> renamedIds;
};

// Hands every local record of earlier users over to the account newUserId, in one transaction:
// projects (queued as updates with the whole record), script versions and the notes the guest wrote
// (re-owned, left for the full sync to push), and the preferences copied to "prefs-<newUserId>" when
// the account has none yet. The guest's notes carry the account's name too, so they stay the writer's.
// Projects another account had pushed get new ids first (see rekeyOtherAccountsProjects).
OwnershipTransferResult transferDataOwnership(Database& db, SyncQueue& queue, const Clock& clock,
                                              const QString& newUserId, const QString& guestId,
                                              const QString& newUserName);

} // namespace lumora
