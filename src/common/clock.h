#pragma once

#include <QtGlobal>

namespace lumora {

// Milliseconds since the Unix epoch. Every timestamp the program records goes through a Clock so that
// tests can run on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
};

} // namespace lumora
