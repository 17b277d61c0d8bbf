/*
 * Words an elapsed time with ICU. The difference of two millisecond times is reduced to one whole
 * unit, and a formatter cached per language turns that into text. A language without a usable
 * formatter falls back to English, and if that fails too the result is an empty string.
 */
#include "kit/relative_time.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/locale_format.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <QHash>

#include <memory>
#include <mutex>

namespace lumora {

namespace {

// Building a formatter reads its locale's data; one per language is kept for the program's life.
// ICU's const formatting calls are safe from several threads, the cache is guarded.
const icu::RelativeDateTimeFormatter* formatterFor(const QString& languageCode)
{
    static std::mutex mutex;
    // Entries are never removed and each formatter lives on the heap, so the raw pointer handed
    // out stays valid when the hash grows.
    static QHash<QString, std::shared_ptr<icu::RelativeDateTimeFormatter>> cache;
    // Held while a formatter is built too, so two threads asking for one new language build it
    // once.
    const std::lock_guard lock(mutex);
    const auto it = cache.constFind(languageCode);
    if (it != cache.constEnd())
        return it->get();
    const QByteArray name = locale_format::icuLocaleName(languageCode).toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_shared<icu::RelativeDateTimeFormatter>(icu::Locale(name.constData()), nullptr,
                                                                      UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                                                      status);
    if (U_FAILURE(status)) {
        log::warn(QStringLiteral("i18n"), QStringLiteral("No relative-time data for %1: %2")
                                              .arg(QString::fromLatin1(name), QString::fromLatin1(u_errorName(status))));
        // The null is cached like a success, so a failing language is tried and logged only once.
        formatter.reset();
    }
    cache.insert(languageCode, formatter);
    return formatter.get();
}

QString toQString(const icu::UnicodeString& text)
{
    // Both sides hold UTF-16. The length is passed because ICU's buffer need not end in a zero.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

struct Span {
    double amount;
    URelativeDateTimeUnit unit;
};

// Each division drops the remainder: 5,400,000 ms is 5400 s, then 90 minutes, then 1 hour.
Span spanOf(qint64 elapsedMs)
{
    const qint64 seconds = elapsedMs / 1000;
    if (seconds < 60)
        return {double(seconds), UDAT_REL_UNIT_SECOND};
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return {double(minutes), UDAT_REL_UNIT_MINUTE};
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return {double(hours), UDAT_REL_UNIT_HOUR};
    const qint64 days = hours / 24;
    if (days < 30)
        return {double(days), UDAT_REL_UNIT_DAY};
    // Months are 30 days and years 365, so 364 days gives 12 months and 365 days gives 1 year.
    if (days < 365)
        return {double(days / 30), UDAT_REL_UNIT_MONTH};
    return {double(days / 365), UDAT_REL_UNIT_YEAR};
}

} // namespace

QString timeAgoInWords(qint64 thenMs, qint64 nowMs, const QString& languageCode)
{
    const icu::RelativeDateTimeFormatter* formatter = formatterFor(languageCode);
    if (!formatter)
        formatter = formatterFor(QStringLiteral("en"));
    if (!formatter)
        return {};
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    if (nowMs - thenMs < 1000) {
        formatter->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
    } else {
        // The wording form, not the numeric one: "yesterday" and "last month" rather than "1 day ago".
        const Span span = spanOf(nowMs - thenMs);
        // A negative offset means the past to ICU; a positive one would read as the future.
        formatter->format(-span.amount, span.unit, out, status);
    }
    return U_SUCCESS(status) ? toQString(out) : QString();
}

QString timeAgoInWords(qint64 thenMs, qint64 nowMs)
{
    return timeAgoInWords(thenMs, nowMs, i18n::language());
}

bool hasRelativeTimeData(const QString& languageCode)
{
    return formatterFor(languageCode) != nullptr;
}

} // namespace lumora
