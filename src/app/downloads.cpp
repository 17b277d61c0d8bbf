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

namespace {

constexpr qsizetype kMaxBaseBytes = 200; // file systems allow 255 bytes; room for " (12)" and the extension

// Invisible characters that reorder or hide what the name shows: a right-to-left override can make
// "txt.exe" read as "exe.txt".
bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString withoutHiddenCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control || isDirectionControl(c))
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QString out;
    qsizetype bytes = 0;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        bytes += one.toUtf8().size();
        if (bytes > maxBytes)
            break;
        out.append(one);
    }
    return out;
}

} // namespace

QString Downloads::safeFileName(const QString& fileName)
{
    // A name from a script title may hold separators; they must not lead out of the folder.
    QString safe = withoutHiddenCharacters(fileName);
    safe.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    // The extension is what the exporter added; only the part before it came from the title.
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 || (dot == 0 && safe.size() > 1) ? safe.mid(dot) : QString();
    QString base = safe.left(safe.size() - suffix.size());
    // Nor may it become a hidden file.
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    base = cutToBytes(base.trimmed(), kMaxBaseBytes).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Untitled");
    return base + suffix;
}

QString Downloads::freePath(const QString& fileName) const
{
    const QDir dir(m_folder);
    const QString safe = safeFileName(fileName);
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
