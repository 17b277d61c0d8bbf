#pragma once

#include "app/backup_flow.h"
#include "storage/database.h"
#include "storage/schemas.h"
#include "storage/text_compressor.h"

#include <QSignalSpy>

namespace lumora::test {

// The export or import of the flow, waited for on the event loop: whether it succeeded.
inline bool exportNow(BackupFlow& flow)
{
    QSignalSpy finished(&flow, &BackupFlow::exportFinished);
    if (!flow.exportBackup() || !finished.wait(60'000))
        return false;
    return finished.at(0).at(0).toBool();
}

inline bool importNow(BackupFlow& flow, const QString& path, BackupImportMode mode)
{
    QSignalSpy finished(&flow, &BackupFlow::importFinished);
    if (!flow.importBackup(path, mode) || !finished.wait(60'000))
        return false;
    return finished.at(0).at(0).toBool();
}

// Scripts enough that reading, compressing and writing them takes the worker well past the delay of
// the progress: stored texts already compressed, as the editor keeps them.
inline void addLibrary(Database& db, int scripts, const QString& projectId = QStringLiteral("project-1"))
{
    QString text;
    for (int i = 0; text.size() < 40'000; ++i)
        text += QStringLiteral("INT. ROOM %1 - NIGHT\nMara looks at the rain against the window.\n").arg(i);
    const QString stored = TextCompressor::compress(text);
    std::vector<Record> records;
    for (int i = 0; i < scripts; ++i)
        records.push_back(Record{{"id", QStringLiteral("library-%1").arg(i)}, {"title", "Draft"}, {"projectId", projectId},
                                 {"content", stored}, {"isCompressed", true}, {"syncStatus", "synced"},
                                 {"localModifiedAt", 1}});
    db.insertMany(Collection::Scripts, records);
}

} // namespace lumora::test
