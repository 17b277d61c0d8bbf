/*
 * Drives LocaleProvider through choosing, loading and switching the interface language, with the
 * settings, the scheduler and the catalogue loading under the test's control. A request goes from
 * the provider to HeldLoader, which keeps the callback until finishAll answers it, so a test can
 * look at the state before, between and after loads. The results are read from the provider, the
 * stored setting, the signals, the widgets and the log. The current language is shared by the
 * whole process, so the fixture sets it back to English.
 */
#include "kit/locale_provider.h"

#include "common/log.h"
#include "common/scheduler.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Stands in for the catalogue files: every load waits until the test finishes it, and the codes in
// `failing` fail.
struct HeldLoader {
    // Looked up when finishAll runs, not when the load is requested.
    QStringList failing;
    // Holds each code the loader was asked for, in order, and is not cleared, so comparing the
    // whole list also proves that no second load was requested.
    QStringList requested;
    QList<std::pair<QString, LocaleProvider::LoadDone>> running;

    LocaleProvider::Loader loader()
    {
        // The function keeps a pointer to this object, so the loader must outlive the provider. It
        // does: it is a fixture member, while the providers are locals of the tests.
        return [this](const QString& code, LocaleProvider::LoadDone done) {
            requested << code;
            running.append({code, std::move(done)});
        };
    }
    void finishAll()
    {
        // The list is emptied before any callback runs. A callback that starts another load then
        // adds to the fresh list instead of the one being walked, and that load waits for the next
        // finishAll.
        const auto loads = std::exchange(running, {});
        // An empty string means success; any other text is the error.
        for (const auto& [code, done] : loads)
            done(failing.contains(code) ? QStringLiteral("unreadable bundle") : QString());
    }
};

// Counts the language changes a widget, and through it its child, is told of.
class CountingWidget : public QWidget {
public:
    explicit CountingWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    int changes = 0;

protected:
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::LanguageChange)
            ++changes;
    }
};

class LocaleProviderTest : public ::testing::Test {
protected:
    // A destructor runs even when an assertion ends the test early, so the next test still starts
    // in English.
    ~LocaleProviderTest() override { i18n::setLanguage(QStringLiteral("en")); }

    std::unique_ptr<LocaleProvider> make(const QString& system = QStringLiteral("en-US"))
    {
        // The provider is built but not started; a test that needs the first load calls start
        // itself. The system language is captured by value because the function is kept after make
        // returns.
        return std::make_unique<LocaleProvider>(settings, scheduler,
                                                LocaleProvider::Options{held.loader(), [system] { return system; }});
    }
    QString stored() const { return settings.value(LocaleProvider::STORAGE_KEY); }

    // Declared before settings, whose initialiser needs the path of this directory.
    QTemporaryDir dir;
    LocalSettings settings{dir.path()};
    ManualScheduler scheduler;
    HeldLoader held;
};

TEST_F(LocaleProviderTest, StartChoosesFromTheStoredCodeElseTheSystemAndStoresIt)
{
    struct Case {
        const char* name;
        const char* stored; // nullptr: nothing stored
        const char* system;
        const char* chosen;
    };
    // Letter case counts only for the stored value: a system language of "DE" gives "de", but a
    // stored "DE" is turned down and the system's "tr-TR" gives "tr". A region is dropped from the
    // system language, so "pt-PT" gives "pt".
    const Case cases[] = {
        {"Portugal's Portuguese is the Portuguese offered", nullptr, "pt-PT", "pt"},
        {"Taiwan's Chinese is the Chinese offered", nullptr, "zh-TW", "zh"},
        {"Qt's underscore form reads the same", nullptr, "zh_TW", "zh"},
        {"Italian is not offered", nullptr, "it-IT", "en"},
        {"a plain code is taken as it is", nullptr, "DE", "de"},
        {"an empty system language", nullptr, "", "en"},
        {"a stored code wins over the system", "fr", "de-DE", "fr"},
        {"a stored value outside the eight is replaced", "it", "ru-RU", "ru"},
        {"a stored value must match exactly", "DE", "tr-TR", "tr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one settings object and each provider stores its choice there, so a case
        // with nothing stored has to remove what the case before it left.
        if (c.stored)
            settings.setValue(LocaleProvider::STORAGE_KEY, QString::fromLatin1(c.stored));
        else
            settings.remove(LocaleProvider::STORAGE_KEY);
        const auto provider = make(QString::fromLatin1(c.system));
        EXPECT_EQ(provider->chosen(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(stored(), QString::fromLatin1(c.chosen)) << "stored at once, before any load";
        EXPECT_EQ(provider->locale(), QStringLiteral("en")) << "English until the load";
    }
}

TEST_F(LocaleProviderTest, StartShowsEnglishUntilTheChosenLanguageHasLoaded)
{
    // Must be stored before make, as the choice is taken when the provider is constructed.
    settings.setValue(LocaleProvider::STORAGE_KEY, QStringLiteral("de"));
    const auto provider = make();
    QSignalSpy changed(provider.get(), &LocaleProvider::localeChanged);
    provider->start();
    EXPECT_EQ(i18n::language(), QStringLiteral("en"));
    EXPECT_EQ(held.requested, QStringList{QStringLiteral("de")});

    held.finishAll();
    EXPECT_EQ(provider->locale(), QStringLiteral("de"));
    EXPECT_EQ(i18n::language(), QStringLiteral("de"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LocaleProviderTest, AFailedLoadAtStartIsLoggedAndEnglishStays)
{
    settings.setValue(LocaleProvider::STORAGE_KEY, QStringLiteral("zh"));
    held.failing << QStringLiteral("zh");
    const auto provider = make();
    LogCapture log;
    provider->start();
    held.finishAll();
    EXPECT_EQ(provider->locale(), QStringLiteral("en"));
    EXPECT_EQ(log.count(QStringLiteral("[LocaleProvider] Failed to load locale bundle: zh")), 1);
    EXPECT_FALSE(provider->isLoaded(QStringLiteral("zh")));
}

TEST_F(LocaleProviderTest, SwitchingStoresFirstThenTellsEveryWidgetAndTheNotifier)
{
    const auto provider = make();
    CountingWidget window;
    auto* child = new CountingWidget(&window);
    QString storedWhenTold;
    // The provider is the context of this connection, so the connection ends with it. The notifier
    // lives on, and the fixture's final return to English would otherwise call a lambda whose
    // captured string is gone.
    QObject::connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, provider.get(),
                     [&] { storedWhenTold = stored(); });
    QSignalSpy changed(provider.get(), &LocaleProvider::localeChanged);

    provider->setLocale(QStringLiteral("de"));
    EXPECT_EQ(changed.count(), 0) << "nothing switches before the load";
    EXPECT_EQ(window.changes, 0);
    held.finishAll();

    EXPECT_EQ(provider->locale(), QStringLiteral("de"));
    // The setting was written before listeners were told, so a listener that reads it finds the
    // new language and not the old one.
    EXPECT_EQ(storedWhenTold, QStringLiteral("de"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(window.changes, 1) << "told once, before setLocale's load returned";
    EXPECT_EQ(child->changes, 1);
    // A default-constructed QLocale uses the process-wide default, so the dots show that the
    // switch changed that as well.
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1.234.567"));

    // Back to English: already loaded, so it happens at once.
    provider->setLocale(QStringLiteral("en"));
    EXPECT_EQ(provider->locale(), QStringLiteral("en"));
    EXPECT_EQ(stored(), QStringLiteral("en"));
    EXPECT_EQ(window.changes, 2);
    // Still the one German load: going back to English asked the loader for nothing.
    EXPECT_EQ(held.requested, QStringList{QStringLiteral("de")});
}

TEST_F(LocaleProviderTest, RequestsThatChangeNothing)
{
    const auto provider = make();
    CountingWidget window;
    QSignalSpy changed(provider.get(), &LocaleProvider::localeChanged);
    QSignalSpy notified(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged);
    LogCapture log;

    // The current language again.
    provider->setLocale(QStringLiteral("en"));
    // Not one of the eight.
    provider->setLocale(QStringLiteral("it"));
    // A language whose data cannot be loaded.
    held.failing << QStringLiteral("de");
    provider->setLocale(QStringLiteral("de"));
    held.finishAll();

    EXPECT_EQ(provider->locale(), QStringLiteral("en"));
    EXPECT_EQ(i18n::language(), QStringLiteral("en"));
    EXPECT_EQ(stored(), QStringLiteral("en")) << "only the start's derived code";
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(window.changes, 0);
    // A code that is not offered and a load that fails are reported with the same message, once
    // each.
    EXPECT_EQ(log.count(QStringLiteral("[LocaleProvider] Failed to switch locale: it")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[LocaleProvider] Failed to switch locale: de")), 1);
    EXPECT_FALSE(provider->isLoaded(QStringLiteral("de")));

    // A failed load is not remembered: the next request tries again.
    held.failing.clear();
    provider->setLocale(QStringLiteral("de"));
    held.finishAll();
    EXPECT_EQ(provider->locale(), QStringLiteral("de"));
}

TEST_F(LocaleProviderTest, ConcurrentRequestsShareOneLoadAndTheLastRequestWins)
{
    const auto provider = make();
    QSignalSpy changed(provider.get(), &LocaleProvider::localeChanged);
    int shared = 0;
    // Adds 1 for a call without an error, so a final count of 2 means that both direct callers
    // were answered and both succeeded.
    provider->load(QStringLiteral("fr"), [&](const QString& error) { shared += error.isEmpty(); });
    provider->setLocale(QStringLiteral("fr"));
    provider->setLocale(QStringLiteral("fr"));
    provider->load(QStringLiteral("fr"), [&](const QString& error) { shared += error.isEmpty(); });
    // Four requests for French, two to load and two to switch, led to a single call of the loader.
    EXPECT_EQ(held.requested, QStringList{QStringLiteral("fr")});

    // The writer moves on to Turkish before French has arrived; French must not take over afterwards.
    provider->setLocale(QStringLiteral("tr"));
    // The answers come in the order of the requests, French first and Turkish second. The single
    // localeChanged checked below therefore proves that French was not shown even for a moment.
    held.finishAll();
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(provider->locale(), QStringLiteral("tr"));
    EXPECT_EQ(stored(), QStringLiteral("tr"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(provider->isLoaded(QStringLiteral("fr")));

    // Coming back to what is shown while another load runs cancels that switch too.
    provider->setLocale(QStringLiteral("es"));
    provider->setLocale(QStringLiteral("tr"));
    // Spanish finishes loading here, but the later request for Turkish stands, so neither the
    // shown language nor the stored code moves.
    held.finishAll();
    EXPECT_EQ(provider->locale(), QStringLiteral("tr"));
    EXPECT_EQ(stored(), QStringLiteral("tr"));
}

TEST_F(LocaleProviderTest, QtsOwnTextsFollowTheLanguage)
{
    const auto provider = make();
    // Built while the language is English, so the German text can only appear if the existing
    // button is worded again.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    provider->setLocale(QStringLiteral("de"));
    held.finishAll();
    // The text may carry an ampersand that marks the keyboard shortcut, and its place differs by
    // platform and language, so it is taken out before comparing.
    const auto cancel = [&] { return buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'); };
    EXPECT_EQ(cancel(), QStringLiteral("Abbrechen"));
    provider->setLocale(QStringLiteral("en"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}

// With the compiled-in catalogues a language loads on the scheduler's next turn when its catalogue is
// there, and fails cleanly when it is not.
TEST_F(LocaleProviderTest, TheBuiltInLoaderAnswersOnTheNextTurn)
{
    // An empty loader in the options makes the provider use its own.
    LocaleProvider provider(settings, scheduler, LocaleProvider::Options{{}, [] { return QStringLiteral("en"); }});
    QStringList answers;
    for (const LocaleProvider::Language& language : LocaleProvider::languages()) {
        if (language.code == QLatin1String("en"))
            continue;
        // The code is copied into the callback because the callback runs after the loop, when the
        // loop's reference is no longer valid.
        provider.load(language.code, [&, code = language.code](const QString& error) {
            answers << code;
            // The expected result is taken from the catalogue itself, so the test holds whichever
            // languages have been compiled in.
            EXPECT_EQ(error.isEmpty(), i18n::Catalogue::builtIn().hasLanguage(code)) << code.toStdString();
        });
    }
    // No callback may run inside load itself; the answers wait for the scheduler. All seven, the
    // eight languages less English, then come in one turn.
    EXPECT_TRUE(answers.isEmpty());
    scheduler.runDue();
    EXPECT_EQ(answers.size(), 7);
}

TEST(LocaleProviderLanguages, TheEightInMenuOrder)
{
    QStringList codes;
    for (const LocaleProvider::Language& language : LocaleProvider::languages()) {
        codes << language.code;
        EXPECT_FALSE(language.label.isEmpty());
        // A regional indicator lies outside the 16-bit range and takes two UTF-16 units, so a flag
        // of two has size 4.
        EXPECT_EQ(language.flag.size(), 4) << "two regional indicators";
    }
    EXPECT_EQ(codes, (QStringList{"en", "ru", "es", "fr", "zh", "tr", "de", "pt"}));
}

} // namespace
