#include "kit/locale_provider.h"

#include "common/log.h"
#include "common/scheduler.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"
#include "kit/locale_format.h"
#include "kit/relative_time.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("LocaleProvider");
const QString kEnglish = QStringLiteral("en");

QString systemUiLanguage()
{
    return QLocale::system().uiLanguages().value(0);
}

// QApplication answers a LanguageChange sent to it by posting one to every top-level widget (and Qt
// merges repeats per widget); delivering just those posted events at once tells every widget, and
// through QWidget its children, before setLocale returns, without running the event loop.
void tellEveryWidget()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(app, &change);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

} // namespace

const QList<LocaleProvider::Language>& LocaleProvider::languages()
{
    static const QList<Language> list = {
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("🇬🇧")},
        {QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("🇷🇺")},
        {QStringLiteral("es"), QStringLiteral("Español"), QStringLiteral("🇪🇸")},
        {QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("🇫🇷")},
        {QStringLiteral("zh"), QStringLiteral("中文"), QStringLiteral("🇨🇳")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("🇹🇷")},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("🇩🇪")},
        {QStringLiteral("pt"), QStringLiteral("Português"), QStringLiteral("🇧🇷")},
    };
    return list;
}

bool LocaleProvider::isSupported(const QString& code)
{
    const QList<Language>& all = languages();
    return std::any_of(all.begin(), all.end(), [&](const Language& l) { return l.code == code; });
}

QString LocaleProvider::fromSystemLanguage(const QString& systemLanguage)
{
    // Qt writes "zh_TW" where the web writes "zh-TW"; both name the same language.
    const QString lower = systemLanguage.toLower().replace(u'_', u'-');
    if (isSupported(lower))
        return lower;
    const QString base = lower.section(u'-', 0, 0);
    return isSupported(base) ? base : kEnglish;
}

QString LocaleProvider::choose(const QString& stored, const QString& systemLanguage)
{
    return isSupported(stored) ? stored : fromSystemLanguage(systemLanguage);
}

QString LocaleProvider::preferred(const LocalSettings& settings)
{
    return choose(settings.value(STORAGE_KEY), systemUiLanguage());
}

LocaleProvider::LocaleProvider(LocalSettings& settings, Scheduler& scheduler, Options options, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_scheduler(scheduler),
      m_loader(options.loader ? std::move(options.loader) : defaultLoader()),
      m_current(kEnglish),
      m_loaded({kEnglish})
{
    const QString stored = settings.value(STORAGE_KEY);
    const QString system = options.systemLanguage ? options.systemLanguage() : systemUiLanguage();
    m_chosen = choose(stored, system);
    if (stored != m_chosen)
        settings.setValue(STORAGE_KEY, m_chosen);
    m_requested = m_chosen;
    // Whatever an earlier session left current, this one starts in English until its language loads.
    i18n::setLanguage(kEnglish);
    QLocale::setDefault(locale_format::qtLocale(kEnglish));
}

LocaleProvider::~LocaleProvider()
{
    if (m_qtTranslationsInstalled)
        QCoreApplication::removeTranslator(&m_qtTranslations);
}

LocaleProvider::Loader LocaleProvider::defaultLoader()
{
    return [this](const QString& code, LoadDone done) {
        m_scheduler.callAfter(0, [code, done = std::move(done)] {
            if (!i18n::Catalogue::builtIn().hasLanguage(code))
                return done(QStringLiteral("no catalogue for ") + code);
            if (!hasRelativeTimeData(code))
                return done(QStringLiteral("no date data for ") + code);
            done({});
        });
    };
}

void LocaleProvider::load(const QString& code, LoadDone done)
{
    if (m_loaded.contains(code))
        return done({});
    auto running = m_running.find(code);
    if (running != m_running.end()) {
        running->append(std::move(done));
        return;
    }
    m_running.insert(code, {std::move(done)});
    QPointer<LocaleProvider> self(this);
    m_loader(code, [self, code](const QString& error) {
        if (self)
            self->finishLoad(code, error);
    });
}

void LocaleProvider::finishLoad(const QString& code, const QString& error)
{
    // The entry goes first: a waiter may ask for the same code again.
    const QList<LoadDone> waiters = m_running.take(code);
    if (error.isEmpty())
        m_loaded.insert(code);
    for (const LoadDone& done : waiters)
        done(error);
}

void LocaleProvider::start()
{
    if (m_chosen != m_current)
        loadThenSwitch(m_chosen, QStringLiteral("Failed to load locale bundle:"));
}

void LocaleProvider::setLocale(const QString& code)
{
    if (code == m_current) {
        // A switch still loading is overtaken: the writer came back to what is shown.
        m_requested = code;
        return;
    }
    if (!isSupported(code)) {
        log::error(kTag, QStringLiteral("Failed to switch locale: %1 (not an interface language)").arg(code));
        return;
    }
    m_requested = code;
    loadThenSwitch(code, QStringLiteral("Failed to switch locale:"));
}

void LocaleProvider::loadThenSwitch(const QString& code, const QString& failureLine)
{
    QPointer<LocaleProvider> self(this);
    load(code, [self, code, failureLine](const QString& error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            log::error(kTag, QStringLiteral("%1 %2 (%3)").arg(failureLine, code, error));
            return;
        }
        if (self->m_requested != code)
            return;
        // Stored before anyone is told, so a view that reads the setting on the change sees the new code.
        self->m_settings.setValue(STORAGE_KEY, code);
        self->m_chosen = code;
        self->switchTo(code);
    });
}

void LocaleProvider::switchTo(const QString& code)
{
    if (code == m_current)
        return;
    m_current = code;
    i18n::setLanguage(code);
    // Numbers and dates that Qt's own widgets show follow the interface language, not the system's.
    QLocale::setDefault(locale_format::qtLocale(code));
    swapQtTranslations(code);
    tellEveryWidget();
    log::info(kTag, QStringLiteral("Interface language: ") + code);
    Q_EMIT localeChanged(code);
}

void LocaleProvider::swapQtTranslations(const QString& code)
{
    if (m_qtTranslationsInstalled) {
        QCoreApplication::removeTranslator(&m_qtTranslations);
        m_qtTranslationsInstalled = false;
    }
    if (code == kEnglish || !QCoreApplication::instance())
        return;
    // Qt's own texts: qtbase_de.qm, qtbase_zh_CN.qm, qtbase_pt_BR.qm (Debian's qt6-translations-l10n).
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!m_qtTranslations.load(locale_format::qtLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        log::warn(kTag, QStringLiteral("No Qt translations for %1 in %2").arg(code, folder));
        return;
    }
    m_qtTranslationsInstalled = QCoreApplication::installTranslator(&m_qtTranslations);
}

} // namespace lumora
