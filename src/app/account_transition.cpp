/*
 * Brings the interface's data in line with the current user. userChanged() sends the first user to
 * firstUser() and later ones to change(), which starts a transition when the new user has an
 * account. A transition hands local data over, syncs if a backend is configured, then reloads in
 * finishTransition(). m_handledId is set before the sync starts, and m_transitioning holds back
 * changes that arrive meanwhile; finishTransition() compares the id with the store's user to catch
 * up on them.
 */
#include "app/account_transition.h"

#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "sync/full_sync.h"
#include "sync/user_store.h"

#include <memory>

namespace lumora {

namespace {
const QString kState = QStringLiteral("StatePersistence");

QString toastText(const char* key)
{
    return i18n::text(QStringLiteral("toasts.statePersistence"), QString::fromLatin1(key));
}
} // namespace

AccountTransition::AccountTransition(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    connect(&m_deps.users, &UserStore::currentUserChanged, this, &AccountTransition::userChanged);
}

bool AccountTransition::isAccount(const QString& userId) const
{
    // An empty id counts as no account, without asking the session.
    return !userId.isEmpty() && !m_deps.users.session().isAnonymous(userId);
}

void AccountTransition::userChanged(const std::optional<AppUser>& previous, const AppUser& current)
{
    if (!previous || m_handledId.isEmpty())
        return firstUser(current);
    // A name or avatar change of the same account leaves the data where it is.
    if (current.id == m_handledId || m_transitioning)
        return;
    change(m_handledId, current);
}

void AccountTransition::limitedSync(const QString& userId, std::function<void(bool, const QString&)> done)
{
    // Shared by the timer and the sync's answer: exchange() returns the old value, so whichever
    // comes first calls done and the other returns. An answer after the 10000 ms limit is dropped.
    auto settled = std::make_shared<bool>(false);
    auto finish = std::make_shared<std::function<void(bool, const QString&)>>(std::move(done));
    // Armed before the sync starts, so that even an answer given inside the fullSync() call has a
    // timer to cancel.
    const TimerId limit = m_deps.scheduler.callAfter(SYNC_TIMEOUT_MS, [settled, finish] {
        if (std::exchange(*settled, true))
            return;
        (*finish)(false, QStringLiteral("Sync timed out after %1 ms").arg(SYNC_TIMEOUT_MS));
    });
    m_deps.sync.fullSync(userId, SYNC_TIMEOUT_MS, [this, settled, finish, limit](bool ok, const QString& error) {
        if (std::exchange(*settled, true))
            return;
        m_deps.scheduler.cancel(limit);
        (*finish)(ok, error);
    });
}

void AccountTransition::firstUser(const AppUser& user)
{
    m_handledId = user.id;
    // Nothing to sync with: the local data loads at once, with first-time setup. The path through
    // the sync below loads without it.
    if (!isAccount(user.id) || !m_deps.backendConfigured())
        return m_deps.loadUserData(user.id, true);
    limitedSync(user.id, [this, id = user.id](bool ok, const QString&) {
        if (ok) {
            log::info(kState, QStringLiteral("Initial cloud sync completed, loading data..."));
        } else {
            m_deps.notifier.error(toastText("cloudSyncUnavailable"));
            m_deps.sync.requestConnectionCheck();
        }
        // Runs after a failed or timed-out sync too, so the user still gets what is stored
        // locally.
        m_deps.loadUserData(id, false);
    });
}

void AccountTransition::change(const QString& previousId, const AppUser& current)
{
    if (isAccount(current.id)) {
        log::info(kState, isAccount(previousId) ? QStringLiteral("Account switch detected (different user login)")
                                                : QStringLiteral("Anonymous → Authenticated transition detected"));
        return transition(current);
    }
    m_handledId = current.id;
    if (isAccount(previousId)) {
        log::info(kState, QStringLiteral("Authenticated → Anonymous transition detected (logout)"));
        m_deps.takeOverPreferences(current.id);
        m_deps.reloadTreeAndTrash(current.id);
        return;
    }
    log::info(kState, QStringLiteral("User change detected, reloading data"));
    m_deps.loadUserData(current.id, false);
}

void AccountTransition::transition(const AppUser& user)
{
    // From here userChanged() ignores changes until finishTransition() clears the flag.
    m_transitioning = true;
    m_handledId = user.id;
    log::info(kState, QStringLiteral("Linking local data to account ") + user.id);
    const OwnershipTransferResult handed = m_deps.handOver(user.id, user.name);
    // A failed hand-over is only logged; the sync and the reload still follow.
    if (!handed.success)
        log::error(kState, QStringLiteral("Data transfer failed: ") + handed.error);
    else if (handed.transferredProjects > 0)
        log::info(kState, QStringLiteral("Transferred %1 projects to account").arg(handed.transferredProjects));
    else
        log::info(kState, QStringLiteral("No local data to transfer"));
    if (!m_deps.backendConfigured())
        return finishTransition(user);
    log::info(kState, QStringLiteral("Syncing data from cloud for authenticated user..."));
    limitedSync(user.id, [this, user](bool ok, const QString& error) {
        if (ok) {
            log::info(kState, QStringLiteral("Cloud sync completed successfully"));
        } else {
            log::warn(kState, QStringLiteral("Cloud sync failed: ") + error);
            m_deps.sync.requestConnectionCheck();
        }
        finishTransition(user);
    });
}

void AccountTransition::finishTransition(const AppUser& user)
{
    // An exception escaping here would skip the reset of m_transitioning, and later user changes
    // would stay ignored.
    try {
        m_deps.reloadTreeAndTrash(user.id);
        m_deps.takeOverPreferences(user.id);
    } catch (const std::exception& e) {
        log::error(kState, QStringLiteral("Error during account transition: ") + QString::fromUtf8(e.what()));
        m_deps.notifier.error(toastText("errorDuringAccountTransition"));
    }
    // Cleared before change(), which may begin a new transition and set it again.
    m_transitioning = false;
    // Events may have changed the user while the sync ran: the rules run again for whoever it is now.
    const std::optional<AppUser>& now = m_deps.users.state().currentUser;
    // Only the latest user counts: if B and then C arrived during the transition to A, C is
    // handled and B is skipped; back at A, nothing runs.
    if (now && now->id != m_handledId)
        change(m_handledId, *now);
}

} // namespace lumora
