/*
 * Points three environment variables at folders in a temporary directory and puts their earlier
 * values back on destruction.
 */
#include "support/temp_home.h"

#include <QDir>

namespace lumora::test {

TempHome::TempHome()
    : m_savedHome(qgetenv("LUMORA_HOME")),
      m_savedConfig(qgetenv("XDG_CONFIG_HOME")),
      m_savedRuntime(qgetenv("XDG_RUNTIME_DIR"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    // The XDG specification wants this folder accessible to its owner alone, mode 0700.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("LUMORA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("runtime")).toUtf8());
}

TempHome::~TempHome()
{
    auto restore = [](const char* name, const QByteArray& value) {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so isNull keeps the two apart.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("LUMORA_HOME", m_savedHome);
    restore("XDG_CONFIG_HOME", m_savedConfig);
    restore("XDG_RUNTIME_DIR", m_savedRuntime);
}

} // namespace lumora::test
