#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTranslator>

#include <functional>

namespace lumora {

class LocalSettings;
class Scheduler;

// The interface language: which of the eight it is, choosing it at start, loading a language's texts
// and date data when first needed, and switching to it. The one place that reads and writes
// "lumora_lang". A switch persists first, then makes the language current (i18n::setLanguage, which
// tells i18n::languageNotifier()), swaps Qt's own texts (dialog buttons, context menus) and delivers
// QEvent::LanguageChange to every widget at once, then emits localeChanged. Interface thread only;
// the settings and the scheduler outlive it.
class LocaleProvider : public QObject {
    Q_OBJECT
public:
    static inline const QString STORAGE_KEY = QStringLiteral("lumora_lang");

    struct Language {
        QString code;
        QString label;
        QString flag;
    };
    // The eight languages in the order the menu lists them.
    static const QList<Language>& languages();
    static bool isSupported(const QString& code);
    // The code a system language ("pt-PT", "zh_TW", "de") maps to: itself when it is one of the eight,
    // else its part before the first "-", else "en".
    static QString fromSystemLanguage(const QString& systemLanguage);
    // The language a start chooses: the stored code when it is one of the eight, else the system's.
    static QString choose(const QString& stored, const QString& systemLanguage);
    // choose() on the settings and the system's first interface language; reads, never writes.
    static QString preferred(const LocalSettings& settings);

    // Empty error: loaded.
    using LoadDone = std::function<void(const QString& error)>;
    // Loads one language's catalogue and date data and calls done once, later, on the interface thread.
    using Loader = std::function<void(const QString& code, LoadDone done)>;
    struct Options {
        // Empty: the compiled-in catalogue and ICU's data, on the scheduler's next turn.
        Loader loader;
        // Empty: the system's first interface language.
        std::function<QString()> systemLanguage;
    };

    // Chooses the start language and stores it at once when the stored value was not one of the eight.
    // English is current until start() has loaded the chosen one.
    LocaleProvider(LocalSettings& settings, Scheduler& scheduler, Options options = {}, QObject* parent = nullptr);
    ~LocaleProvider() override;

    // The language shown now.
    QString locale() const { return m_current; }
    // The language chosen at start, or the last one setLocale switched to.
    QString chosen() const { return m_chosen; }
    bool isLoaded(const QString& code) const { return m_loaded.contains(code); }

    // Loads the chosen language and switches to it; a failure is logged and English stays.
    void start();
    // Switches to code once it has loaded. The current code again does nothing; a code that is not one
    // of the eight, or whose load fails, keeps the current language and stores nothing. When requests
    // overlap, the last one wins.
    void setLocale(const QString& code);
    // Loads code once; requests while its load runs share it. done gets an empty error on success.
    void load(const QString& code, LoadDone done);

Q_SIGNALS:
    // After every view has been told; code is current.
    void localeChanged(const QString& code);

private:
    Loader defaultLoader();
    void finishLoad(const QString& code, const QString& error);
    void loadThenSwitch(const QString& code, const QString& failureLine);
    void switchTo(const QString& code);
    void swapQtTranslations(const QString& code);

    LocalSettings& m_settings;
    Scheduler& m_scheduler;
    Loader m_loader;
    QString m_current;
    QString m_chosen;
    // The target of the newest request; a load finishing for an older one switches nothing.
    QString m_requested;
    QSet<QString> m_loaded;
    QHash<QString, QList<LoadDone>> m_running;
    QTranslator m_qtTranslations;
    bool m_qtTranslationsInstalled = false;
};

} // namespace lumora
