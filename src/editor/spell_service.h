#pragma once

#include "editor/spell_dictionaries.h"
#include "editor/spell_words.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace lumora {

class LocalSettings;
class SpellChecker;

// The spelling checker of the program: the writer's choices (on or off, the dictionary's language),
// the personal word list, the words ignored per script, and one dictionary that checks texts on a
// thread of its own, so that typing never waits for it. Lives on the interface thread; the settings
// must outlive it.
class SpellService : public QObject {
    Q_OBJECT
public:
    static inline const QString ENABLED_KEY = QStringLiteral("lumora_spellcheck");
    static inline const QString LANGUAGE_KEY = QStringLiteral("lumora_spell_language");
    static inline const QString IGNORED_KEY_PREFIX = QStringLiteral("lumora_spell_ignored/");
    static constexpr int MAX_SUGGESTIONS = 5;

    struct Options {
        QString dictionaryFolder = spell_dictionaries::SYSTEM_FOLDER;
        // One word a line, UTF-8; empty keeps the personal words for this session only.
        QString personalWordsPath;
        // The interface language code; empty reads it as the language provider chooses it.
        std::function<QString()> interfaceLanguage;
        // Runs on the worker before each batch is checked (tests hold the worker with it).
        std::function<void()> beforeBatch;
    };
    // Called on the interface thread with the misspelt words of each text asked about, in order;
    // `current` is false when the dictionary changed meanwhile (the words are then empty and stale).
    using Done = std::function<void(const QList<QList<SpellWord>>& misspelt, bool current)>;

    SpellService(LocalSettings& settings, Options options, QObject* parent = nullptr);
    ~SpellService() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // A code of available(); empty when no dictionary is installed at all.
    QString language() const { return m_language; }
    // Only a language with an installed dictionary is taken.
    void setLanguage(const QString& code);
    const QList<SpellDictionary>& available() const { return m_available; }
    // Interface languages without a dictionary (their text is never checked).
    QStringList missingLanguages() const;
    // Checking is possible: on, with a dictionary.
    bool isActive() const { return m_enabled && !m_language.isEmpty(); }

    // Checks the texts on the worker; `done` runs later on this thread, never once `receiver` is gone.
    void check(QObject* receiver, const QStringList& texts, Done done);
    // Changes whenever the dictionary does; results of an earlier one are stale.
    quint64 generation() const { return m_generation; }

    // Up to MAX_SUGGESTIONS; waits for the worker's current batch.
    QStringList suggestions(const QString& word);

    void addToDictionary(const QString& word);
    bool isPersonalWord(const QString& word) const;
    QSet<QString> ignoredIn(const QString& scriptId) const;
    void ignoreIn(const QString& scriptId, const QString& word);

    // For tests: returns once the worker has done everything asked of it so far.
    void waitForWorker();

Q_SIGNALS:
    // On/off or the language changed (the settings page follows).
    void settingsChanged();
    // A new dictionary is in use: every earlier result is void.
    void dictionaryChanged();
    // The personal list or a script's ignored words grew.
    void wordsChanged();

private:
    struct Engine;

    void loadPersonalWords();
    void loadDictionary();
    void post(std::function<void()> work);
    void deliver(quint64 ticket, QList<QList<SpellWord>> results, quint64 generation);

    LocalSettings& m_settings;
    Options m_options;
    QList<SpellDictionary> m_available;
    bool m_enabled = true;
    QString m_language;
    QString m_loadedLanguage;
    quint64 m_generation = 0;
    QStringList m_personal;
    QSet<QString> m_personalLower;
    // The list on disk could not be read: it is never overwritten with what this session adds.
    bool m_personalReadOnly = false;

    std::shared_ptr<Engine> m_engine;
    QThread m_thread;
    QObject* m_workerContext = nullptr; // lives on m_thread
    struct Pending {
        QPointer<QObject> receiver;
        Done done;
    };
    QHash<quint64, Pending> m_pending;
    quint64 m_nextTicket = 1;
};

} // namespace lumora
