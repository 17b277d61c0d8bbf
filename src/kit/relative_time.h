#pragma once

#include <QString>

namespace lumora {

// How long ago a moment was, in words of the interface language ("3 days ago", "less than a minute
// ago"); a moment in the future reads as "just now" rather than a negative time.
QString timeAgoInWords(qint64 thenMs, qint64 nowMs);

} // namespace lumora
