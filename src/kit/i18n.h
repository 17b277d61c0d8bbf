#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

namespace lumora::i18n {

// The interface texts of the current language, from the compiled-in catalogues
// (resources/i18n/<lang>/*.json: every file of a language is merged into one nested object, addressed by
// dotted keys). A key the current language lacks, or holds empty, shows as the key itself as passed
// (without the group): a missing translation is seen, never papered over with English. The group may
// be dotted too: text("settings.shortcuts", "title").
QString text(const QString& group, const QString& key);
// "{name}" placeholders replaced from the pairs.
QString text(const QString& group, const QString& key, std::initializer_list<std::pair<QString, QString>> args);

// The current language code ("en" until another catalogue is chosen).
QString language();
// Makes code the current language; an empty code means English. Only the language provider calls it,
// once the language has loaded. Announces a real change through languageNotifier(); widgets learn of
// it from QEvent::LanguageChange, which the provider sends right after (a widget sets its texts in one
// retranslate() called from its constructor and from changeEvent()).
void setLanguage(const QString& code);

// Tells objects that are not widgets (item models, services holding texts on screen) that the
// language changed, after the new catalogue is current.
class LanguageNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void languageChanged(const QString& code);
};
LanguageNotifier& languageNotifier();

// Replaces "{name}" in pattern by the matching value; unknown placeholders stay as they are.
QString fill(QString pattern, std::initializer_list<std::pair<QString, QString>> args);

// The texts of every language found under one folder: <root>/<lang>/*.json. Files of one language are
// merged in file-name order; nested objects merge member by member, a later plain value wins. A file
// that is not a JSON object is skipped with a warning and changes nothing.
class Catalogue {
public:
    static Catalogue fromDirectory(const QString& root);
    // The catalogues compiled into the program (":/i18n").
    static const Catalogue& builtIn();

    bool hasLanguage(const QString& code) const;
    QStringList languages() const;
    // The text at group + "." + key in that language; a null string when it has no non-empty text
    // there (other languages are not consulted).
    QString lookup(const QString& language, const QString& group, const QString& key) const;
    // Every text of a language by its full dotted key; a leaf that is not text maps to an empty string.
    QHash<QString, QString> texts(const QString& language) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

} // namespace lumora::i18n
