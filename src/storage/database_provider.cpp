/*
 * Opens the database on demand and keeps one shared pointer to it, guarded by a mutex that is
 * released while the opener runs or the database closes. The first caller of getDatabase()
 * publishes a shared future and does the opening itself; callers that arrive meanwhile wait on
 * that future. After close() the pointer is empty, so the same path runs again.
 */
#include "storage/database_provider.h"

#include "common/error.h"
#include "common/log.h"

namespace lumora {

// The clock is captured by reference and read when getDatabase() runs the opener, so it must
// outlive this object.
DatabaseProvider::DatabaseProvider(const Clock& clock)
    : m_opener([&clock] { return Database::open(Database::defaultPath(), clock); })
{
}

DatabaseProvider::DatabaseProvider(Opener opener) : m_opener(std::move(opener)) {}

std::shared_ptr<Database> DatabaseProvider::getDatabase()
{
    std::unique_lock lock(m_mutex);
    if (m_database)
        return m_database;
    if (m_openingInFlight) {
        // Another caller is opening: share its outcome, success or failure.
        std::shared_future<std::shared_ptr<Database>> opening = m_opening;
        ++m_waiting;
        lock.unlock();
        opening.wait();
        lock.lock();
        // The count drops before get(), which rethrows a failed opening, so a failure cannot leave
        // it too high.
        --m_waiting;
        lock.unlock();
        return opening.get();
    }
    std::promise<std::shared_ptr<Database>> promise;
    m_opening = promise.get_future().share();
    m_openingInFlight = true;
    lock.unlock();

    std::shared_ptr<Database> database;
    std::exception_ptr failure;
    try {
        database = m_opener();
        if (!database)
            throw Error(QStringLiteral("No database was opened"), QStringLiteral("database"));
    } catch (const Error& e) {
        log::error(QStringLiteral("DB"), QStringLiteral("Failed to create database: %1").arg(e.message()));
        failure = std::current_exception();
    } catch (const std::exception& e) {
        log::error(QStringLiteral("DB"), QStringLiteral("Failed to create database: %1").arg(QString::fromUtf8(e.what())));
        failure = std::make_exception_ptr(Error(QString::fromUtf8(e.what()), QStringLiteral("database")));
    }

    // The state is settled before the promise is fulfilled. Waiters hold their own copy of the
    // future, so a new caller may already put another opening in m_opening without disturbing
    // them.
    lock.lock();
    m_openingInFlight = false;
    if (!failure)
        m_database = database;
    lock.unlock();
    if (failure) {
        promise.set_exception(failure);
        std::rethrow_exception(failure);
    }
    promise.set_value(database);
    return database;
}

std::shared_ptr<Database> DatabaseProvider::current() const
{
    std::lock_guard lock(m_mutex);
    return m_database;
}

void DatabaseProvider::close()
{
    std::shared_ptr<Database> database;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but closed outside it, so other callers are not held up. If
        // closing throws, the provider has already let go of the database.
        database = std::move(m_database);
        m_database.reset();
    }
    if (database)
        database->close();
}

bool DatabaseProvider::closeForShutdown()
{
    const QString tag = QStringLiteral("Shutdown");
    log::info(tag, QStringLiteral("Closing database..."));
    try {
        close();
    } catch (const std::exception& e) {
        log::error(tag, QStringLiteral("Error closing database: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    log::info(tag, QStringLiteral("Database closed successfully"));
    return true;
}

int DatabaseProvider::waitingCallers() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace lumora
