#include "app/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumora {

QString Downloads::defaultFolder()
{
    const QString overridden = qEnvironmentVariable("LUMORA_DOWNLOADS");
    if (!overridden.isEmpty())
        return overridden;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::homePath() : downloads;
}

Downloads::Downloads(QString folder) : m_folder(std::move(folder)) {}

QString Downloads::freePath(const QString& fileName) const
{
    const QDir dir(m_folder);
    // A name from a script title may hold separators; they must not lead out of the folder.
    QString safe = fileName;
    safe.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    // Nor may it become a hidden file.
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    if (safe.isEmpty())
        safe = QStringLiteral("download");
    QString candidate = dir.filePath(safe);
    const QFileInfo info(safe);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = suffix.isEmpty() ? safe : safe.left(safe.size() - suffix.size());
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

DownloadResult Downloads::save(const QString& fileName, const QByteArray& data) const
{
    if (!QDir().mkpath(m_folder))
        return {false, {}, QStringLiteral("Cannot create the folder ") + m_folder};
    const QString path = freePath(fileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return {false, {}, QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString()};
    return {true, path, {}};
}

} // namespace lumora
