/*
 * Writes bytes to a temporary file that takes the target's place on commit.
 */
#include "formats/export_file.h"

#include <QSaveFile>

namespace lumora {

ExportResult writeExportFile(const QByteArray& data, const QString& path)
{
    QSaveFile file(path);
    // A short write counts as failure and stops before commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return ExportResult{false, false, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    return ExportResult{true, true, QString()};
}

} // namespace lumora
