#include "kit/relative_time.h"

#include "kit/i18n.h"

namespace lumora {

namespace {

QString unitText(const char* one, const char* many, qint64 n)
{
    const QString group = QStringLiteral("relativeTime");
    if (n == 1)
        return i18n::text(group, QString::fromLatin1(one));
    return i18n::text(group, QString::fromLatin1(many), {{QStringLiteral("count"), QString::number(n)}});
}

} // namespace

QString timeAgoInWords(qint64 thenMs, qint64 nowMs)
{
    const qint64 seconds = (nowMs - thenMs) / 1000;
    if (seconds < 60)
        return i18n::text(QStringLiteral("relativeTime"), QStringLiteral("justNow"));
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return unitText("minuteAgo", "minutesAgo", minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return unitText("hourAgo", "hoursAgo", hours);
    const qint64 days = hours / 24;
    if (days < 30)
        return unitText("dayAgo", "daysAgo", days);
    if (days < 365)
        return unitText("monthAgo", "monthsAgo", days / 30);
    return unitText("yearAgo", "yearsAgo", days / 365);
}

} // namespace lumora
