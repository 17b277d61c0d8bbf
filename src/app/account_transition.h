#pragma once

#include "common/scheduler.h"
#include "sync/app_user.h"
#include "sync/ownership_transfer.h"

#include <QObject>

#include <functional>
#include <optional>

namespace lumora {

class FullSync;
class Notifier;
class UserStore;

// The full sync's limit at start-up and at sign-in.
inline constexpr qint64 SYNC_TIMEOUT_MS = 10000;

// Follows the current user: loads the first user's data (after the initial full sync for an account),
// and on every later change hands the local data over, reloads or re-owns the interface state. One
// account transition at a time; a change that arrives meanwhile is handled once it is over. UI thread.
class AccountTransition : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        UserStore& users;
        FullSync& sync;
        Notifier& notifier;
        Scheduler& scheduler;
        std::function<bool()> backendConfigured;
        // Loads the tree, preferences and trash of a user; with firstTimeSetup also the sample project.
        std::function<void(const QString& userId, bool firstTimeSetup)> loadUserData;
        // The tree and the trash only.
        std::function<void(const QString& userId)> reloadTreeAndTrash;
        // The interface state as it stands becomes the user's (preferences saved under the id).
        std::function<void(const QString& userId)> takeOverPreferences;
        std::function<OwnershipTransferResult(const QString& newUserId, const QString& name)> handOver;
    };

    explicit AccountTransition(Dependencies deps, QObject* parent = nullptr);

    bool isTransitioning() const { return m_transitioning; }

private:
    void userChanged(const std::optional<AppUser>& previous, const AppUser& current);
    void firstUser(const AppUser& user);
    void change(const QString& previousId, const AppUser& current);
    void transition(const AppUser& user);
    void finishTransition(const AppUser& user);
    // The full sync within SYNC_TIMEOUT_MS, whatever the engine does with its own limit.
    void limitedSync(const QString& userId, std::function<void(bool, const QString&)> done);
    bool isAccount(const QString& userId) const;

    Dependencies m_deps;
    QString m_handledId; // the user whose data the interface shows
    bool m_transitioning = false;
};

} // namespace lumora
