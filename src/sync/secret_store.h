#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

// Where the session tokens are kept. The platform keychain in the editor; tests and machines without
// one use memory only. Asynchronous (a keychain may ask the desktop); handlers run on the UI thread.
class SecretStore {
public:
    // `available` false: the store could not be asked (no keychain answers); `value` empty when no
    // secret is kept under the key.
    using ReadHandler = std::function<void(bool available, const std::optional<QString>& value)>;
    using DoneHandler = std::function<void(bool available)>;

    virtual ~SecretStore() = default;
    virtual void read(const QString& key, ReadHandler handler) = 0;
    virtual void write(const QString& key, const QString& value, DoneHandler handler) = 0;
    virtual void remove(const QString& key, DoneHandler handler) = 0;
};

// Secrets for the life of the process only; answers at once.
class MemorySecretStore final : public SecretStore {
public:
    void read(const QString& key, ReadHandler handler) override;
    void write(const QString& key, const QString& value, DoneHandler handler) override;
    void remove(const QString& key, DoneHandler handler) override;

private:
    QHash<QString, QString> m_values;
};

// Asks the keychain first; once it fails, keeps everything in memory for the rest of the session and,
// when a secret is first kept that way, says so once through onFallback (the user will have to sign in
// again next start).
class FallbackSecretStore final : public SecretStore {
public:
    FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::function<void()> onFallback);

    void read(const QString& key, ReadHandler handler) override;
    void write(const QString& key, const QString& value, DoneHandler handler) override;
    void remove(const QString& key, DoneHandler handler) override;
    bool isFallingBack() const { return m_fallingBack; }

private:
    void fallBack();
    void tellOnce();

    std::unique_ptr<SecretStore> m_primary;
    MemorySecretStore m_memory;
    std::function<void()> m_onFallback;
    bool m_fallingBack = false;
    bool m_told = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The platform keychain through QtKeychain, every secret under one service name.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    void read(const QString& key, ReadHandler handler) override;
    void write(const QString& key, const QString& value, DoneHandler handler) override;
    void remove(const QString& key, DoneHandler handler) override;

private:
    QString m_service;
};

} // namespace lumora
