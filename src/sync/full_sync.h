#pragma once

#include <QString>

#include <functional>

namespace lumora {

// The full sync of a signed-in user (push everything pending, then pull what changed), as the start-up
// and the account transition call it. The sync engine provides the real one.
class FullSync {
public:
    using Done = std::function<void(bool success, const QString& error)>;

    virtual ~FullSync() = default;
    // Runs at most timeoutMs; done runs exactly once.
    virtual void fullSync(const QString& userId, qint64 timeoutMs, Done done) = 0;
    // Asks the connection monitor to check the backend now (after a failed or timed-out sync).
    virtual void requestConnectionCheck() {}
};

// Until the sync engine is there: nothing to push or pull, which succeeds.
class NoFullSync final : public FullSync {
public:
    void fullSync(const QString&, qint64, Done done) override { done(true, QString()); }
};

} // namespace lumora
