/*
 * Settles which backend URL and key a run uses and whether they are fit for use. A non-empty
 * environment variable wins over the build's value. A refused URL is logged but stays in the
 * settings; isConfigured() repeats the urlProblem() check, so BackendClient::send() answers with
 * an error instead of contacting it.
 */
#include "sync/backend_settings.h"

#include "common/log.h"

#include <QHostAddress>

#ifndef LUMORA_BUILD_BACKEND_URL
#define LUMORA_BUILD_BACKEND_URL ""
#endif
#ifndef LUMORA_BUILD_BACKEND_KEY
#define LUMORA_BUILD_BACKEND_KEY ""
#endif

namespace lumora {

namespace {
QString environmentOr(const char* name, const char* fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(value).trimmed();
}

// Names are not resolved: apart from localhost, only a literal loopback IP passes, since other
// text gives a null address.
bool isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

BackendSettings BackendSettings::fromBuildAndEnvironment()
{
    BackendSettings settings{environmentOr("LUMORA_BACKEND_URL", LUMORA_BUILD_BACKEND_URL),
                             environmentOr("LUMORA_BACKEND_KEY", LUMORA_BUILD_BACKEND_KEY)};
    // Request paths begin with a slash, so the base must not end in one; several are stripped in
    // turn.
    while (settings.url.endsWith(QLatin1Char('/')))
        settings.url.chop(1);
    if (!settings.url.isEmpty()) {
        const QString problem = urlProblem(QUrl(settings.url));
        if (!problem.isEmpty())
            log::warn(QStringLiteral("Auth"), QStringLiteral("Backend URL refused: ") + problem);
    }
    return settings;
}

bool BackendSettings::isConfigured() const
{
    return !url.isEmpty() && !key.isEmpty() && urlProblem(QUrl(url)).isEmpty();
}

QString BackendSettings::urlProblem(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not a valid URL");
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QStringLiteral("the URL must name only the scheme, host, port and path");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http"))
        return isLoopback(url.host()) ? QString() : QStringLiteral("plain http is allowed only for a loopback address");
    return QStringLiteral("the scheme must be https");
}

} // namespace lumora
