// Run with --gtest_also_run_disabled_tests --gtest_filter='AccountGallery.*'; the PNGs go to
// /tmp/lumora-account-gallery for looking at by eye in both themes.
#include "live_backend.h"

#include "support/temp_home.h"

#include "app/app_context.h"
#include "app/ui/app_frame.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/main_window.h"
#include "app/ui/user_menu.h"
#include "kit/notifier.h"
#include "kit/ui/theme.h"
#include "sync/profile_service.h"
#include "sync/ui/auth_callback_view.h"
#include "sync/ui/auth_dialog.h"
#include "sync/ui/profile_settings_page.h"
#include "sync/user_store.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// Makes the output directory on each call, which does no harm when it is already there. The name
// goes into the path as it is, so two pictures with the same name overwrite each other; callers
// end theirs with the theme to keep the light and dark sets apart.
QString galleryFile(const QString& name)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/lumora-account-gallery");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

void shoot(QWidget& widget, const QString& name)
{
    widget.show();
    // The first picture is thrown away, so the one that is saved comes from a widget that has been
    // laid out and painted once already.
    widget.grab();
    widget.grab().save(galleryFile(name));
}

TEST(AccountGallery, DISABLED_WritesScreenshots)
{
    // Everything below is built again for each theme, so no user or session crosses from the light
    // round to the dark one.
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        const QString theme = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        SilentServer silent;
        AccountHarness h(silent.settings());
        UserStore users(h.session);
        users.setCurrentUser(h.session.guest(), false);
        Notifier notifier;
        {
            AuthDialog dialog(users, notifier);
            shoot(dialog, QStringLiteral("dialog-signin-") + theme);
            dialog.signInEmail()->setText(QStringLiteral("writer@example.com"));
            dialog.tabs()->setCurrentIndex(1);
            dialog.registerName()->setText(QStringLiteral("Ada Lovelace-Byron of a rather long name indeed"));
            // The two passwords differ, so the dialog refuses them itself and the error is there
            // for the picture without waiting for the server.
            dialog.registerPassword()->setText(QStringLiteral("abc"));
            dialog.registerConfirm()->setText(QStringLiteral("abd"));
            dialog.submitRegister();
            shoot(dialog, QStringLiteral("dialog-register-error-") + theme);
        }
        ProfileService profile(h.auth, users, h.session);
        {
            UserMenu menu(h.settings, UserMenu::Account{users, notifier, {}});
            shoot(menu, QStringLiteral("menu-guest-") + theme);
            ProfileSettingsPage page(profile, users, notifier);
            page.resize(720, 520);
            shoot(page, QStringLiteral("profile-guest-") + theme);
        }
        // The stored session runs out 3,600,000 ms, one hour, after the harness's present time, so
        // it is still valid when it is restored on the next line. The recovery view at the end of
        // the round relies on that open session.
        h.storeSession(QStringLiteral("a"), QStringLiteral("r"), h.scheduler.nowMs() + 3'600'000, {{"id", "u"}});
        h.auth.restoreSession([] {});
        users.setCurrentUser(AppUser{QStringLiteral("3f0b6a52-0000-4000-8000-000000000001"), QStringLiteral("ada@example.com"),
                                     QStringLiteral("Ada Lovelace"), {}, {}, {}},
                             true);
        {
            UserMenu menu(h.settings, UserMenu::Account{users, notifier, {}});
            shoot(menu, QStringLiteral("menu-signed-in-") + theme);
            ProfileSettingsPage page(profile, users, notifier);
            page.resize(720, 640);
            shoot(page, QStringLiteral("profile-") + theme);
            page.passwordForm().open->click();
            // Seven equal characters pass the comparison but miss the minimum of eight, so the
            // save is refused on the spot and the error can be photographed at once.
            page.passwordForm().fields[0]->setText(QStringLiteral("seven77"));
            page.passwordForm().fields[1]->setText(QStringLiteral("seven77"));
            page.passwordForm().save->click();
            shoot(page, QStringLiteral("profile-password-error-") + theme);
        }
        {
            // This harness has no stored session, so the view finds no outcome: it is loading
            // until the clock reaches the limit, and then shows its error. Advancing the virtual
            // clock spares the real wait.
            AccountHarness offline(silent.settings());
            AuthCallbackView view(offline.auth, notifier, offline.scheduler);
            view.start(QUrl(QStringLiteral("lumora://auth/callback")));
            shoot(view, QStringLiteral("callback-loading-") + theme);
            offline.scheduler.advance(AuthCallbackView::kOutcomeLimitMs);
            shoot(view, QStringLiteral("callback-error-") + theme);
        }
        {
            AuthCallbackView view(h.auth, notifier, h.scheduler);
            view.start(QUrl(QStringLiteral("lumora://auth/callback?type=recovery")));
            shoot(view, QStringLiteral("callback-recovery-") + theme);
        }
    }
    // The theme belongs to the whole application, so it is put back for tests that run later in
    // the same process.
    Theme::apply(*qApp, ThemeChoice::Light);
}

TEST(AccountGallery, DISABLED_SidebarHeader)
{
    TempHome home;
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        const QString theme = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Declared before the window because the context keeps a pointer to it; it is therefore
        // destroyed after the window.
        ManualScheduler scheduler;
        MainWindow window(std::make_unique<AppContext>(AppContextOptions{&scheduler, {}}));
        window.resize(1200, 800);
        window.show();
        scheduler.advance(1000);
        QWidget* sidebar = window.frame()->mainSidebar();
        sidebar->grab();
        // Takes the full width but just the top 160 pixels, where the account header sits.
        sidebar->grab(QRect(0, 0, sidebar->width(), 160)).save(galleryFile(QStringLiteral("sidebar-guest-") + theme));
        window.context().userStore().setCurrentUser(
            AppUser{QStringLiteral("3f0b6a52-0000-4000-8000-0000000000bb"), QStringLiteral("ada@example.com"),
                    QStringLiteral("Ada Lovelace-Byron, Countess of a very long name"), {}, {}, {}},
            true);
        // Runs what the change of user scheduled before the header is photographed again.
        scheduler.advance(1000);
        sidebar->grab(QRect(0, 0, sidebar->width(), 160)).save(galleryFile(QStringLiteral("sidebar-account-") + theme));
    }
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
} // namespace lumora::test
