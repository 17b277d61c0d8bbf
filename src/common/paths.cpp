/*
 * Chooses the data folder and creates it; an empty LUMORA_HOME counts as unset, and a relative one
 * is resolved against the current directory.
 */
#include "common/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace lumora {

QString userDataDir()
{
    QString dir = qEnvironmentVariable("LUMORA_HOME");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    return QDir(dir).absolutePath();
}

} // namespace lumora
