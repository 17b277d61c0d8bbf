#pragma once

#include <QString>

#include <vector>

namespace lumora {

// The plain structs of the trash held by TrashStore. A `deletedAt` missing in a record reads as 0.

struct TrashedScriptEntry {
    QString id;
    QString title;
    QString projectId;
    qint64 deletedAt = 0;
    bool operator==(const TrashedScriptEntry&) const = default;
};

struct TrashedProjectEntry {
    QString id;
    QString name;
    bool isPrivate = true;
    qint64 deletedAt = 0;
    std::vector<TrashedScriptEntry> scripts; // every script of the project, trashed or not
    bool operator==(const TrashedProjectEntry&) const = default;
};

// A trashed script whose project is not in the trash itself.
struct LooseTrashedScript {
    QString id;
    QString title;
    QString projectId;
    QString projectName; // "Deleted Project" when the project no longer exists
    qint64 deletedAt = 0;
    bool operator==(const LooseTrashedScript&) const = default;
};

enum class TrashItemType { None, Project, Script };

} // namespace lumora
