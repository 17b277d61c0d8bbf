#pragma once

#include <QString>

namespace lumora {

// How long ago a moment was, in the words of an interface language as ICU's data for it has them
// ("3 days ago", "yesterday", "vor 5 Minuten", "3天前"): seconds under a minute, then minutes, hours,
// days, months and years. A moment in the future, or this very moment, reads as "now" rather than a
// negative time. Any thread.
QString timeAgoInWords(qint64 thenMs, qint64 nowMs, const QString& languageCode);
// The same in the current interface language.
QString timeAgoInWords(qint64 thenMs, qint64 nowMs);

// Whether ICU has the relative-time data of that language (a build without its data cannot offer it).
bool hasRelativeTimeData(const QString& languageCode);

} // namespace lumora
