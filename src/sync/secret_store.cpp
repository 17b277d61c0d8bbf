/*
 * Keeps secrets by key in memory or in the platform keychain, behind one asynchronous interface.
 * FallbackSecretStore joins the two: it asks its primary store until a call reports it
 * unavailable, then repeats that call on memory and stays there. The change is one-way and is
 * shared by read, write and remove through m_fallingBack. Callbacks from the primary check m_alive
 * before touching the object, since they may arrive after its destruction.
 */
#include "sync/secret_store.h"

#include "common/log.h"

#include <qt6keychain/keychain.h>

namespace lumora {

// Memory is always available, so a missing key is reported as true with no value. Unlike the other
// two operations, the handler is called without a check and has to be set.
void MemorySecretStore::read(const QString& key, ReadHandler handler)
{
    const auto it = m_values.constFind(key);
    handler(true, it == m_values.cend() ? std::nullopt : std::optional<QString>(*it));
}

void MemorySecretStore::write(const QString& key, const QString& value, DoneHandler handler)
{
    m_values.insert(key, value);
    if (handler)
        handler(true);
}

void MemorySecretStore::remove(const QString& key, DoneHandler handler)
{
    m_values.remove(key);
    if (handler)
        handler(true);
}

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::function<void()> onFallback)
    : m_primary(std::move(primary)), m_onFallback(std::move(onFallback))
{
}

// Nothing sets the flag back. Several calls may be under way when the keychain fails; the early
// return keeps the warning to one.
void FallbackSecretStore::fallBack()
{
    if (m_fallingBack)
        return;
    m_fallingBack = true;
    log::warn(QStringLiteral("Auth"), QStringLiteral("No keychain available: the session is kept in memory only"));
}

// Said when a secret is about to be kept in memory only: a guest who never signs in is not troubled.
void FallbackSecretStore::tellOnce()
{
    if (m_told)
        return;
    // Set before the callback, so a write made from inside it does not tell a second time.
    m_told = true;
    if (m_onFallback)
        m_onFallback();
}

void FallbackSecretStore::read(const QString& key, ReadHandler handler)
{
    if (m_fallingBack)
        return m_memory.read(key, std::move(handler));
    // The callback holds a weak pointer to m_alive, which expires with this object; `this` must
    // not be used before that check.
    std::weak_ptr<bool> alive = m_alive;
    m_primary->read(key, [this, alive, key, handler = std::move(handler)](bool available, const std::optional<QString>& value) {
        if (alive.expired())
            return;
        // Available without a value is a real answer, "no such secret", and does not cause the
        // fallback.
        if (available)
            return handler(true, value);
        fallBack();
        m_memory.read(key, handler);
    });
}

void FallbackSecretStore::write(const QString& key, const QString& value, DoneHandler handler)
{
    if (m_fallingBack) {
        tellOnce();
        return m_memory.write(key, value, std::move(handler));
    }
    std::weak_ptr<bool> alive = m_alive;
    // `value` is captured as well, so that a write the keychain did not take can be repeated in
    // memory and is not lost.
    m_primary->write(key, value, [this, alive, key, value, handler = std::move(handler)](bool available) {
        if (alive.expired())
            return;
        if (!available) {
            fallBack();
            tellOnce();
            return m_memory.write(key, value, handler);
        }
        if (handler)
            handler(true);
    });
}

void FallbackSecretStore::remove(const QString& key, DoneHandler handler)
{
    // Memory is cleared whichever store is in use; the empty handler leaves the answer to the code
    // below.
    m_memory.remove(key, nullptr);
    if (m_fallingBack)
        return handler ? handler(true) : void();
    std::weak_ptr<bool> alive = m_alive;
    m_primary->remove(key, [this, alive, handler = std::move(handler)](bool available) {
        if (alive.expired())
            return;
        if (!available)
            fallBack();
        if (handler)
            handler(true);
    });
}

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

namespace {
// A missing entry is an answer; anything else means the keychain could not be used.
bool answered(const QKeychain::Job* job)
{
    return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
} // namespace

// The job is on the heap because it outlives this call; QtKeychain jobs delete themselves after
// finishing by default. The handler is connected before start() so that the result cannot be
// missed.
void KeychainSecretStore::read(const QString& key, ReadHandler handler)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [handler = std::move(handler)](QKeychain::Job* done) {
        // The cast holds because this connection belongs to a ReadPasswordJob.
        auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(done);
        if (done->error() == QKeychain::NoError)
            handler(true, readJob->textData());
        else
            handler(answered(done), std::nullopt);
    });
    job->start();
}

void KeychainSecretStore::write(const QString& key, const QString& value, DoneHandler handler)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, [handler = std::move(handler)](QKeychain::Job* done) {
        // Stricter than answered(): for a write, EntryNotFound does not mean that the value was
        // stored.
        if (handler)
            handler(done->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainSecretStore::remove(const QString& key, DoneHandler handler)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [handler = std::move(handler)](QKeychain::Job* done) {
        // An entry that was not there counts as removed, so removing twice reports success both
        // times.
        if (handler)
            handler(answered(done));
    });
    job->start();
}

} // namespace lumora
