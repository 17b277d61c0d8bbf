#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

struct DownloadResult {
    bool success = false;
    QString path;  // where the file went
    QString error;
};

// Files the program offers the writer without asking where (exports, backups) go to one folder, the
// way a browser download does: never over an existing file ("name (1).ext" instead), written whole or
// not at all.
class Downloads {
public:
    // The user's Downloads folder (LUMORA_DOWNLOADS overrides it, for tests and portable use).
    static QString defaultFolder();

    explicit Downloads(QString folder = defaultFolder());

    const QString& folder() const { return m_folder; }
    DownloadResult save(const QString& fileName, const QByteArray& data) const;

    // The first of "name.ext", "name (1).ext", "name (2).ext", ... that does not exist in the folder,
    // for the safe form of the name.
    QString freePath(const QString& fileName) const;

    // A name made from a script title, fit to be a file name in the folder: no separators, no control
    // or text-direction characters, no leading dots, at most 200 UTF-8 bytes before the extension, and
    // "Untitled" when nothing is left of the name before the extension.
    static QString safeFileName(const QString& fileName);

private:
    QString m_folder;
};

} // namespace lumora
