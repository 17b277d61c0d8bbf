#pragma once

#include "storage/database.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace lumora {

// getDatabase: hands out the open database, opening it on first use. Concurrent first callers share one
// opening; a failed opening logs "[DB] Failed to create database: <message>", reaches every waiting caller
// as the same lumora::Error, and leaves nothing cached, so the next call opens again from scratch.
// Owned by the composition root.
class DatabaseProvider {
public:
    using Opener = std::function<std::shared_ptr<Database>()>;

    // Opens Database::defaultPath() with the clock.
    explicit DatabaseProvider(const Clock& clock);
    // Opens with the given function (another path, or a stand-in in tests); it may throw.
    explicit DatabaseProvider(Opener opener);

    // Throws lumora::Error when the opening fails.
    std::shared_ptr<Database> getDatabase();
    // The open database, or null when none is open yet; never opens.
    std::shared_ptr<Database> current() const;
    // Closes and forgets the open database (the shutdown handler's job); the next getDatabase() reopens.
    // Throws when closing fails.
    void close();
    // The shutdown handler's body: close() with the log lines "[Shutdown] Closing database...", then
    // "[Shutdown] Database closed successfully" or "[Shutdown] Error closing database: <message>". Never throws.
    bool closeForShutdown();
    // Callers currently waiting for an opening started by another caller.
    int waitingCallers() const;

private:
    Opener m_opener;
    mutable std::mutex m_mutex;
    std::shared_ptr<Database> m_database;
    std::shared_future<std::shared_ptr<Database>> m_opening;
    bool m_openingInFlight = false;
    int m_waiting = 0;
};

} // namespace lumora
