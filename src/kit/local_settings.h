#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace lumora {

// The small local key-value settings of this installation ("theme", "lumora_lang",
// "lumora_anonymous_user_id", ...), in settings.ini in the user data folder. Never holds secrets.
class LocalSettings {
public:
    explicit LocalSettings(const QString& dataDir);

    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace lumora
