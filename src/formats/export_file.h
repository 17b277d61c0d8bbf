#pragma once

#include "formats/import_result.h"

#include <QByteArray>
#include <QString>

namespace lumora {

// Writes an export to the path the writer chose, replacing the file atomically: a failure leaves any
// earlier file as it was. `saved` is set on success; the error names the path otherwise.
ExportResult writeExportFile(const QByteArray& data, const QString& path);

} // namespace lumora
