#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "app/ui/user_menu.h"
#include "common/scheduler.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"
#include "kit/locale_provider.h"
#include "kit/ui/theme.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

// One start of the program with its window on virtual time. Every language loads on the next turn
// (the build may not carry all eight catalogues yet); `failing` ones never do.
struct LanguageWindow {
    LanguageWindow(ManualScheduler& scheduler, QStringList failing = {})
    {
        AppContextOptions options{&scheduler, {}};
        options.localeLoader = [&scheduler, failing](const QString& code, LocaleProvider::LoadDone done) {
            scheduler.callAfter(0, [code, failing, done] {
                done(failing.contains(code) ? QStringLiteral("unreadable") : QString());
            });
        };
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(std::move(options)));
        window->resize(1200, 800);
        window->show();
        scheduler.advance(1000);
    }
    ~LanguageWindow() { i18n::setLanguage(QStringLiteral("en")); }

    LocaleProvider& locale() { return window->context().locale(); }
    QMenu* languages() { return window->findChild<UserMenu*>(QStringLiteral("userMenu"))->languageMenu(); }
    QAction* entry(const QString& code)
    {
        for (QAction* action : languages()->actions()) {
            if (action->data().toString() == code)
                return action;
        }
        return nullptr;
    }
    QStringList checked()
    {
        QStringList codes;
        for (QAction* action : languages()->actions()) {
            if (action->isChecked())
                codes << action->data().toString();
        }
        return codes;
    }

    std::unique_ptr<MainWindow> window;
};

TEST(LanguageJourney, ADeutschChoiceIsKeptAndChosenAgainAtTheNextStart)
{
    TempHome home;
    // Whatever the machine's own language, this start is in English.
    LocalSettings(home.path()).setValue(QStringLiteral("lumora_lang"), QStringLiteral("en"));
    {
        // Each start has its own time: what the first left scheduled dies with it, as on real time.
        ManualScheduler scheduler;
        LanguageWindow first(scheduler);
        EXPECT_EQ(first.locale().locale(), QStringLiteral("en"));
        EXPECT_EQ(first.window->context().localSettings().value(QStringLiteral("lumora_lang")), QStringLiteral("en"));
        QStringList labels;
        for (QAction* action : first.languages()->actions())
            labels << action->text();
        EXPECT_EQ(labels.size(), 8);
        // The flag comes first where a colour emoji face can draw it.
        EXPECT_TRUE(labels.value(6) == QStringLiteral("🇩🇪 Deutsch") || labels.value(6) == QStringLiteral("Deutsch"));
        EXPECT_TRUE(labels.value(4).endsWith(QStringLiteral("中文")));
        EXPECT_EQ(first.checked(), QStringList{QStringLiteral("en")});

        first.entry(QStringLiteral("de"))->trigger();
        scheduler.runDue();
        EXPECT_EQ(first.locale().locale(), QStringLiteral("de"));
        EXPECT_EQ(i18n::language(), QStringLiteral("de"));
        EXPECT_EQ(first.window->context().localSettings().value(QStringLiteral("lumora_lang")), QStringLiteral("de"));
        EXPECT_EQ(first.checked(), QStringList{QStringLiteral("de")});
        first.window->close();
    }
    ManualScheduler scheduler;
    LanguageWindow second(scheduler);
    EXPECT_EQ(second.locale().chosen(), QStringLiteral("de"));
    EXPECT_EQ(second.locale().locale(), QStringLiteral("de")) << "loaded during the start's first second";
    EXPECT_EQ(second.checked(), QStringList{QStringLiteral("de")});
}

TEST(LanguageJourney, ALanguageThatCannotLoadLeavesTheMenuAndTheSettingAsTheyWere)
{
    TempHome home;
    ManualScheduler scheduler;
    LocalSettings(home.path()).setValue(QStringLiteral("lumora_lang"), QStringLiteral("en"));
    LanguageWindow window(scheduler, {QStringLiteral("zh")});
    window.entry(QStringLiteral("zh"))->trigger();
    scheduler.runDue();
    EXPECT_EQ(window.locale().locale(), QStringLiteral("en"));
    EXPECT_EQ(window.checked(), QStringList{QStringLiteral("en")});
    EXPECT_EQ(window.window->context().localSettings().value(QStringLiteral("lumora_lang")), QStringLiteral("en"));
}

} // namespace
} // namespace lumora::test

namespace lumora::test {
namespace {

// Not a check: the user menu with its Language submenu, and Chinese typed into the editor, in both
// themes. Run with --gtest_also_run_disabled_tests --gtest_filter='LanguageJourney.*Gallery*'; the PNGs
// go to $LUMORA_GALLERY_DIR (default /tmp).
TEST(LanguageJourney, DISABLED_Gallery)
{
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    for (const auto& [choice, name] : {std::pair{ThemeChoice::Light, "light"}, std::pair{ThemeChoice::Dark, "dark"}}) {
        TempHome home;
        ManualScheduler scheduler;
        Theme::apply(*qApp, choice);
        LanguageWindow w(scheduler);
        auto* menu = w.window->findChild<UserMenu*>(QStringLiteral("userMenu"));
        for (QMenu* shown : {static_cast<QMenu*>(menu), w.languages()}) {
            Q_EMIT shown->aboutToShow();
            shown->adjustSize();
            shown->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(shown->objectName(), QLatin1String(name))));
        }
        if (QTextEdit* editor = w.window->findChild<QTextEdit*>()) {
            editor->setFocus();
            editor->moveCursor(QTextCursor::Start);
            editor->insertPlainText(QStringLiteral("北京，夜。李雷走进房间 — INT. HOUSE 中文\n"));
        }
        scheduler.advance(100);
        w.window->grab().save(QDir(dir).filePath(QStringLiteral("language-window-%1.png").arg(QLatin1String(name))));
    }
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
} // namespace lumora::test
