/*
 * Loads a file into memory under a byte limit, raw or decoded as UTF-8, and words the message for
 * one that is too large. The text reader gets its bytes from the byte reader, so the limit, the
 * progress count and cancelling are handled in one loop. Results start out failed and turn ok only
 * after the last check.
 */
#include "formats/import_file.h"

#include "kit/work_progress.h"

#include <QFile>
#include <QFileInfo>

namespace lumora {

QString importFileTooLargeMessage(qint64 size)
{
    constexpr qint64 MIB = 1024 * 1024;
    // Whole hundredths of a MiB, rounded half up in integers: exact for every size, where a double
    // printed with two decimals may round a tie either way.
    const qint64 hundredths = (size * 100 + MIB / 2) / MIB;
    // The remainder is padded to two digits: 1005 hundredths print as "10.05", where unpadded they
    // would read "10.5".
    const QString megabytes = QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("File too large (%1MB). Maximum size is 10MB.").arg(megabytes);
}

bool hasFileExtension(const QString& fileName, QLatin1StringView extension)
{
    return fileName.toLower().endsWith(extension);
}

ImportFileBytes readImportFileBytes(const QString& path, qint64 maxBytes, WorkProgress* progress)
{
    ImportFileBytes result;
    result.error = QStringLiteral("Failed to read file");
    if (!QFileInfo(path).isFile())
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    if (progress)
        progress->beginStage(qMin(file.size(), maxBytes + 1));
    // In slices, so the bytes read can be shown and a cancel is noticed on the way.
    constexpr qint64 kSlice = 256 * 1024;
    // Reading one byte past the limit tells too large from exactly full: with maxBytes 10, a
    // 10-byte file ends on an empty slice and passes, while an 11-byte one leaves the loop with 11
    // bytes and is refused below.
    while (result.bytes.size() <= maxBytes) {
        if (progress && progress->isCancelled()) {
            result.bytes.clear();
            result.error = IMPORT_CANCELLED;
            return result;
        }
        const QByteArray slice = file.read(qMin(kSlice, maxBytes + 1 - result.bytes.size()));
        // An empty slice means either the end or a read error; file.error() after the loop tells
        // them apart.
        if (slice.isEmpty())
            break;
        result.bytes += slice;
        if (progress)
            progress->advance(slice.size());
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        return result;
    }
    if (result.bytes.size() > maxBytes) {
        result.error = importFileTooLargeMessage(qMax(file.size(), qint64(result.bytes.size())));
        result.bytes.clear();
        return result;
    }
    result.ok = true;
    result.error.clear();
    return result;
}

ImportFileText readImportFileText(const QString& path, qint64 maxBytes, WorkProgress* progress)
{
    const ImportFileBytes file = readImportFileBytes(path, maxBytes, progress);
    ImportFileText result;
    result.error = file.error;
    if (!file.ok)
        return result;
    result.text = QString::fromUtf8(file.bytes);
    if (result.text.startsWith(QChar(0xFEFF)))
        result.text.remove(0, 1);
    result.ok = true;
    return result;
}

} // namespace lumora
