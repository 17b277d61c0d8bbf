/*
 * Reads the system's wall clock, so a later reading can be smaller when that clock is set back.
 */
#include "common/clock.h"

#include <QDateTime>

namespace lumora {

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace lumora
