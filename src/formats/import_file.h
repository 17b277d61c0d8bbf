#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

class WorkProgress;

// Largest file an import reads: 10 MiB. Screenplays are a few hundred kilobytes, so anything past this
// is not one and is refused before a byte of it is read.
inline constexpr qint64 MAX_IMPORT_FILE_SIZE = 10 * 1024 * 1024;

// "File too large (10.00MB). Maximum size is 10MB.": the size in MiB with two decimals, rounded half
// up as printed sizes usually are.
QString importFileTooLargeMessage(qint64 size);

// Whether the lower-cased file name ends with extension (given lower-case, dot included: ".fdx").
bool hasFileExtension(const QString& fileName, QLatin1StringView extension);

// The error of a read the writer cancelled; never shown.
inline const QString IMPORT_CANCELLED = QStringLiteral("IMPORT_CANCELLED");

struct ImportFileText {
    bool ok = false;
    QString text;  // the file as UTF-8 text, without a leading byte-order mark
    QString error; // "Failed to read file", or the size message when the file grew past the limit
};

// Reads a regular file as UTF-8 text (malformed sequences become U+FFFD). Never reads more than
// maxBytes + 1 bytes, so a file that grew after its size was checked, or a path that is not a regular
// file, cannot make it read without end.
// With progress, the bytes read are counted as they come, and a cancel stops the read with the error
// IMPORT_CANCELLED.
ImportFileText readImportFileText(const QString& path, qint64 maxBytes = MAX_IMPORT_FILE_SIZE,
                                  WorkProgress* progress = nullptr);

struct ImportFileBytes {
    bool ok = false;
    QByteArray bytes;
    QString error; // as for ImportFileText
};

// The file's bytes, under the same limits as readImportFileText, for readers that decode themselves.
ImportFileBytes readImportFileBytes(const QString& path, qint64 maxBytes = MAX_IMPORT_FILE_SIZE,
                                    WorkProgress* progress = nullptr);

} // namespace lumora
