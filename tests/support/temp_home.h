#pragma once

#include <QString>
#include <QTemporaryDir>

namespace lumora::test {

// A private user data folder for one test: LUMORA_HOME and the XDG folders point into it while it lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedHome, m_savedConfig, m_savedRuntime;
};

} // namespace lumora::test
