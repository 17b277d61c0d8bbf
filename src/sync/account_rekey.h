#pragma once

#include <QHash>
#include <QString>

namespace lumora {

class Database;

// Record ids are unique across the backend, not per account: a project that another account already
// pushed (and its scripts and their rows) cannot be pushed under a new owner with the same ids. Before
// the hand-over re-owns such projects, they get new ids: the project, its scripts, everything that
// belongs to a script (derived entity ids re-derived from the new script id, the title page as
// "metadata-<script id>"), with every reference re-pointed, the preferences' open lists included. The
// old ids' queue items go; the new records are pending and the full sync queues them. The other
// account's copies stay on the backend, untouched.
//
// Runs inside the caller's transaction; throws on a database error. Returns old id -> new id for every
// record that got one.
QHash<QString, QString> rekeyOtherAccountsProjects(Database& db, const QString& newUserId, qint64 now);

// Whether the hand-over to newUserId will give this script a new id. Never throws (false on error).
bool scriptMovesOnHandOver(const Database& db, const QString& scriptId, const QString& newUserId);

} // namespace lumora
