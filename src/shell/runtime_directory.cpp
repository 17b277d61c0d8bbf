/*
 * Finds a folder for per-session files that other users cannot enter. The folder named by the
 * environment is taken if it passes the check; otherwise one named after the user id is made under
 * a fallback base and put through the same check. A rejected environment folder leaves a warning
 * on the result, whether or not the fallback works.
 */
#include "shell/runtime_directory.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

// Empty when path is a real folder (not a link) owned by us that nobody else can enter.
QString privateFolderProblem(const QString& path)
{
    struct stat st;
    // lstat looks at the link itself, so a link to a folder fails the next test instead of passing
    // as its target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::getuid())
        return QStringLiteral("owned by another user");
    // The mask keeps the group and other bits: 0750 leaves 050 and is refused, 0700 leaves 0 and
    // passes.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("open to other users (mode %1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return {};
}

RuntimeDirectory fallbackFolder(const QString& base)
{
    RuntimeDirectory result;
    // User 1000 with base /tmp gets /tmp/lumora-1000.
    const QString path = QDir(base).filePath(QStringLiteral("lumora-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    // A folder that already exists is no error here, as an earlier run may have made it; the
    // checks below decide.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        result.error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    struct stat st;
    // A folder of ours left with a wider mode can be closed safely; anything else is refused.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    // Looks at the folder afresh, so a chmod that did not work shows up here as an error.
    if (const QString problem = privateFolderProblem(path); !problem.isEmpty()) {
        result.error = QStringLiteral("%1 is unsafe: %2").arg(path, problem);
        return result;
    }
    result.path = path;
    return result;
}

} // namespace

RuntimeDirectory userRuntimeDirectory(const QString& fallbackBase)
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString warning;
    // Unset and empty are treated alike and give no warning.
    if (!xdg.isEmpty()) {
        const QString problem = privateFolderProblem(xdg);
        if (problem.isEmpty()) {
            RuntimeDirectory result;
            result.path = QDir::cleanPath(xdg);
            return result;
        }
        warning = QStringLiteral("XDG_RUNTIME_DIR %1 is unusable (%2)").arg(xdg, problem);
    }
    RuntimeDirectory result = fallbackFolder(fallbackBase.isEmpty() ? QDir::tempPath() : fallbackBase);
    result.warning = warning;
    return result;
}

} // namespace lumora
