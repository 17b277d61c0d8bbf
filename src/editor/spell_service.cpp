/*
 * Keeps the spelling settings and word lists on the interface thread and checks texts on a worker
 * thread. A check first queues a dictionary load if the language differs from the last one
 * requested, then queues the batch; the results come back through deliver, which finds the waiting
 * callback by its ticket. The worker runs what is posted in order, so a load is finished before
 * the batches queued after it. The two threads share the checker, guarded by the engine's mutex;
 * other data the worker needs is copied into the posted work.
 */
#include "editor/spell_service.h"

#include "common/log.h"
#include "editor/spell_checker.h"
#include "kit/local_settings.h"
#include "kit/locale_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Spelling");
// Longer lines of the personal list are not words; a hand-edited or foreign file may hold anything.
constexpr int kMaxWordLength = 100;
// A list no writer could have grown by hand; such a file is not read.
constexpr qint64 kMaxPersonalFileBytes = 4 * 1024 * 1024;

// Gives a null string for anything that cannot be one entry of a newline-separated list: a line
// break inside a word would read back as two words. The length is taken after trimming, so 100
// characters pass and 101 do not. Trimming also removes the carriage return left when a file with
// Windows line ends is split.
QString cleanWord(const QString& word)
{
    const QString w = word.trimmed();
    if (w.isEmpty() || w.size() > kMaxWordLength || w.contains(u'\n') || w.contains(u'\r'))
        return {};
    return w;
}

} // namespace

// The dictionary the worker checks with; the interface thread takes the lock only for suggestions and
// additions.
struct SpellService::Engine {
    std::mutex mutex;
    // Null until the first load has run and after a dictionary failed to open, so each user tests
    // it under the lock.
    std::unique_ptr<SpellChecker> checker;
};

SpellService::SpellService(LocalSettings& settings, Options options, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_options(std::move(options)),
      m_available(spell_dictionaries::find(m_options.dictionaryFolder)),
      m_engine(std::make_shared<Engine>())
{
    // Any stored value other than "0" counts as on.
    m_enabled = settings.value(ENABLED_KEY) != QLatin1String("0");
    const QString stored = settings.value(LANGUAGE_KEY);
    const bool storedAvailable = std::any_of(m_available.begin(), m_available.end(),
                                             [&](const SpellDictionary& d) { return d.language == stored; });
    const QString ui = m_options.interfaceLanguage ? m_options.interfaceLanguage() : LocaleProvider::preferred(settings);
    // The fallback is not written to the settings, so the stored choice applies again once its
    // dictionary is installed.
    m_language = storedAvailable ? stored : spell_dictionaries::defaultLanguage(ui, m_available);
    loadPersonalWords();
    m_thread.setObjectName(QStringLiteral("spelling"));
    // Created without a parent because Qt refuses to move an object that has one to another
    // thread.
    m_workerContext = new QObject;
    m_workerContext->moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);
}

SpellService::~SpellService()
{
    // The thread must have ended before the context is deleted from here, as posted work may still
    // be running on it. That work also posts to this object, which the wait keeps alive until
    // then.
    m_thread.quit();
    m_thread.wait();
    delete m_workerContext;
}

void SpellService::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_settings.setValue(ENABLED_KEY, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    Q_EMIT settingsChanged();
}

void SpellService::setLanguage(const QString& code)
{
    const bool known = std::any_of(m_available.begin(), m_available.end(),
                                   [&](const SpellDictionary& d) { return d.language == code; });
    if (!known || code == m_language)
        return;
    m_language = code;
    m_settings.setValue(LANGUAGE_KEY, code);
    // Raised before the signals, so a check started by a listener already carries the new number,
    // while batches still under way come back as stale.
    ++m_generation;
    Q_EMIT settingsChanged();
    Q_EMIT dictionaryChanged();
}

QStringList SpellService::missingLanguages() const
{
    QStringList out;
    for (const QString& code : spell_dictionaries::interfaceLanguages()) {
        if (std::none_of(m_available.begin(), m_available.end(), [&](const SpellDictionary& d) { return d.language == code; }))
            out << code;
    }
    return out;
}

void SpellService::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_workerContext, std::move(work), Qt::QueuedConnection);
}

void SpellService::loadDictionary()
{
    if (m_loadedLanguage == m_language)
        return;
    // Noted when the load is queued, not when it is done, so several checks in a row post one
    // load. A dictionary that fails to open is therefore not tried again while the language stays
    // the same.
    m_loadedLanguage = m_language;
    SpellDictionary dictionary;
    for (const SpellDictionary& d : m_available) {
        if (d.language == m_language)
            dictionary = d;
    }
    // The personal words are copied at this moment; a word added later is posted separately and
    // reaches the worker after this load.
    post([engine = m_engine, dictionary, personal = m_personal] {
        QString error;
        std::unique_ptr<SpellChecker> checker = SpellChecker::open(dictionary.affPath, dictionary.dicPath, &error);
        if (!checker)
            log::warn(kTag, QStringLiteral("Could not open the dictionary: ") + error);
        for (const QString& w : personal) {
            if (checker)
                checker->addWord(w);
        }
        // The dictionary was opened and filled without the lock, which is held just for the
        // exchange.
        const std::lock_guard lock(engine->mutex);
        engine->checker = std::move(checker);
    });
}

void SpellService::check(QObject* receiver, const QStringList& texts, Done done)
{
    if (!isActive()) {
        // The refusal is queued too, so the callback never runs inside the caller's own call to
        // check.
        QMetaObject::invokeMethod(receiver, [done = std::move(done)] { done({}, false); }, Qt::QueuedConnection);
        return;
    }
    loadDictionary();
    const quint64 ticket = m_nextTicket++;
    m_pending.insert(ticket, {receiver, std::move(done)});
    const quint64 generation = m_generation;
    post([this, engine = m_engine, texts, ticket, generation, before = m_options.beforeBatch] {
        if (before)
            before();
        QList<QList<SpellWord>> results;
        results.reserve(texts.size());
        {
            const std::lock_guard lock(engine->mutex);
            // Without a checker each text still gets an empty list, so the results match the texts
            // by index: three texts, three lists.
            for (const QString& text : texts)
                results << (engine->checker ? engine->checker->misspelt(text) : QList<SpellWord>());
        }
        // Back on the interface thread; dropped with this object when it is gone first.
        QMetaObject::invokeMethod(this, [this, ticket, results = std::move(results), generation]() mutable {
            deliver(ticket, std::move(results), generation);
        }, Qt::QueuedConnection);
    });
}

void SpellService::deliver(quint64 ticket, QList<QList<SpellWord>> results, quint64 generation)
{
    // Taking the entry out means a callback runs at most once. The receiver is a guarded pointer
    // that turns null when the object is destroyed, and the results are then dropped.
    const Pending pending = m_pending.take(ticket);
    if (!pending.receiver)
        return;
    // A batch sent at generation 4 that returns after a language change made it 5 is passed on
    // with no words and current set to false.
    const bool current = generation == m_generation;
    pending.done(current ? results : QList<QList<SpellWord>>(), current);
}

QStringList SpellService::suggestions(const QString& word)
{
    if (!isActive())
        return {};
    loadDictionary();
    const std::lock_guard lock(m_engine->mutex);
    return m_engine->checker ? m_engine->checker->suggestions(word, MAX_SUGGESTIONS) : QStringList();
}

void SpellService::loadPersonalWords()
{
    if (m_options.personalWordsPath.isEmpty())
        return;
    QFile file(m_options.personalWordsPath);
    if (!file.exists())
        return;
    if (file.size() > kMaxPersonalFileBytes) {
        log::warn(kTag, QStringLiteral("The personal dictionary is too large to read; it is left as it is"));
        // Stops addToDictionary from replacing the unread file with just this session's words.
        m_personalReadOnly = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_personalReadOnly = true;
        log::warn(kTag, QStringLiteral("Could not read the personal dictionary: ") + file.errorString());
        return;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString w = cleanWord(line);
        // Duplicates are found without regard to case and the first spelling stays: "Paris"
        // followed by "paris" keeps "Paris".
        if (!w.isEmpty() && !m_personalLower.contains(w.toLower())) {
            m_personal << w;
            m_personalLower.insert(w.toLower());
        }
    }
}

void SpellService::addToDictionary(const QString& word)
{
    const QString w = cleanWord(word);
    if (w.isEmpty() || m_personalLower.contains(w.toLower()))
        return;
    m_personal << w;
    m_personalLower.insert(w.toLower());
    if (!m_options.personalWordsPath.isEmpty() && !m_personalReadOnly) {
        // Written whole through a temporary file: a crash never leaves half a list.
        QSaveFile file(m_options.personalWordsPath);
        // The whole list is written each time, and commit puts it in place of the old file. If a
        // step fails, the old file remains and the word still counts for this session.
        const bool ok = file.open(QIODevice::WriteOnly) && file.write((m_personal.join(u'\n') + u'\n').toUtf8()) >= 0 &&
                        file.commit();
        if (!ok)
            log::warn(kTag, QStringLiteral("Could not write the personal dictionary: ") + file.errorString());
    }
    // With no checker loaded yet the word is skipped here, but a later load takes it from
    // m_personal.
    post([engine = m_engine, w] {
        const std::lock_guard lock(engine->mutex);
        if (engine->checker)
            engine->checker->addWord(w);
    });
    Q_EMIT wordsChanged();
}

bool SpellService::isPersonalWord(const QString& word) const
{
    return m_personalLower.contains(spell_words::normalized(word).toLower());
}

QSet<QString> SpellService::ignoredIn(const QString& scriptId) const
{
    QSet<QString> out;
    if (scriptId.isEmpty())
        return out;
    for (const QString& w : m_settings.value(IGNORED_KEY_PREFIX + scriptId).split(u'\n', Qt::SkipEmptyParts))
        out.insert(w);
    return out;
}

void SpellService::ignoreIn(const QString& scriptId, const QString& word)
{
    const QString w = cleanWord(spell_words::normalized(word).toLower());
    if (scriptId.isEmpty() || w.isEmpty())
        return;
    QSet<QString> words = ignoredIn(scriptId);
    // A word already ignored causes neither a write nor a signal.
    if (words.contains(w))
        return;
    words.insert(w);
    QStringList sorted(words.begin(), words.end());
    // A set has no fixed order; sorting gives the same stored text for the same words.
    sorted.sort();
    m_settings.setValue(IGNORED_KEY_PREFIX + scriptId, sorted.join(u'\n'));
    Q_EMIT wordsChanged();
}

void SpellService::waitForWorker()
{
    // The empty call runs after the work posted earlier, and this thread blocks until then.
    // Calling it from the worker itself would deadlock. Result callbacks are queued back to the
    // interface thread, so they may still be waiting when this returns.
    QMetaObject::invokeMethod(m_workerContext, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace lumora
