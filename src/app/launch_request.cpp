/*
 * Turns the arguments of a launch into a list of things to open, and words the problems of files
 * that cannot be opened. classifyLaunchArguments sorts each argument into option, URL or file
 * name; URLs of local files end up in the same fileRequest as plain names, so both forms yield the
 * same path.
 */
#include "app/launch_request.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace lumora {

namespace {

std::optional<LaunchRequest::Kind> fileKind(const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".fountain")))
        return LaunchRequest::Kind::Fountain;
    if (lower.endsWith(QLatin1String(".fdx")))
        return LaunchRequest::Kind::Fdx;
    if (lower.endsWith(QLatin1String(".lumora")))
        return LaunchRequest::Kind::Backup;
    return std::nullopt;
}

std::optional<LaunchRequest> fileRequest(const QString& name, const QString& workingDirectory)
{
    if (name.isEmpty())
        return std::nullopt;
    const std::optional<LaunchRequest::Kind> kind = fileKind(name);
    if (!kind)
        return std::nullopt;
    // Without a working directory, this process's own is used. An absolute name ignores the base;
    // "../a.fdx" launched from /home/u/x becomes /home/u/a.fdx.
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    return LaunchRequest{*kind, QDir::cleanPath(base.absoluteFilePath(name)), {}};
}

std::optional<LaunchRequest> urlRequest(const QString& argument, const QString& workingDirectory)
{
    const QUrl url(argument, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().compare(LUMORA_URL_SCHEME, Qt::CaseInsensitive) == 0)
        return LaunchRequest{LaunchRequest::Kind::AuthCallback, {}, url};
    // Only local files: a file manager may hand over a remote location it did not mount.
    if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return fileRequest(url.toLocalFile(), workingDirectory);
    return std::nullopt;
}

bool looksLikeUrl(const QString& argument)
{
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    return colon > 1 && argument.mid(colon, 3) == QLatin1String("://");
}

} // namespace

std::vector<LaunchRequest> classifyLaunchArguments(const QStringList& arguments, const QString& workingDirectory)
{
    std::vector<LaunchRequest> requests;
    bool onlyFiles = false;
    for (const QString& argument : arguments) {
        std::optional<LaunchRequest> request;
        // Tested first, so that after "--" a name such as "-draft.fdx" is taken as a file and not
        // skipped as an option.
        if (onlyFiles)
            request = fileRequest(argument, workingDirectory);
        else if (argument == QLatin1String("--"))
            onlyFiles = true;
        else if (argument.startsWith(QLatin1Char('-')))
            continue;
        else if (looksLikeUrl(argument))
            request = urlRequest(argument, workingDirectory);
        else
            request = fileRequest(argument, workingDirectory);
        // Paths are already absolute and clean here, so "a.fdx" and "./a.fdx" compare equal and
        // give one request.
        if (request && std::find(requests.begin(), requests.end(), *request) == requests.end())
            requests.push_back(std::move(*request));
    }
    return requests;
}

QString openFileProblem(const QString& path)
{
    const auto text = [](const char* key) { return i18n::text(QStringLiteral("desktop.open"), QString::fromLatin1(key)); };
    const QFileInfo info(path);
    // Missing comes first because isFile() is also false for a path that does not exist, which
    // would give the wrong reason.
    if (!info.exists())
        return text("notFound");
    if (!info.isFile())
        return text("notAFile");
    if (!info.isReadable())
        return text("notReadable");
    return {};
}

void reportUnopenedFile(Notifier& notifier, const QString& path, const QString& reason)
{
    log::warn(QStringLiteral("Launch"), QStringLiteral("Not opening %1: %2").arg(path, reason));
    notifier.show(Toast{ToastKind::Error,
                        i18n::text(QStringLiteral("desktop.open"), QStringLiteral("failed")).arg(QFileInfo(path).fileName()),
                        reason, {}, {}});
}

QString redactedUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace lumora
