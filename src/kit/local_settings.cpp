/*
 * Keeps string settings in one ini file through QSettings. Both changing calls sync before
 * returning, so a change does not wait for Qt's delayed write.
 */
#include "kit/local_settings.h"

#include <QDir>

namespace lumora {

LocalSettings::LocalSettings(const QString& dataDir)
    : m_settings(std::make_unique<QSettings>(QDir(dataDir).filePath(QStringLiteral("settings.ini")),
                                             QSettings::IniFormat))
{
}

QString LocalSettings::value(const QString& key) const
{
    // A missing key gives an invalid QVariant, which becomes an empty string.
    return m_settings->value(key).toString();
}

void LocalSettings::setValue(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void LocalSettings::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace lumora
