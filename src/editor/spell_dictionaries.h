#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumora {

// A dictionary installed for one interface language.
struct SpellDictionary {
    QString language; // interface language code: "en", "ru", ...
    QString affPath;
    QString dicPath;
};

namespace spell_dictionaries {

// Where Debian's hunspell-* packages put their dictionaries.
inline const QString SYSTEM_FOLDER = QStringLiteral("/usr/share/hunspell");

// The interface language codes, in menu order.
const QStringList& interfaceLanguages();
// The language's own name ("English", "Русский", ...).
QString label(const QString& language);

// One dictionary per interface language that has one in the folder (English as en_US, Portuguese as
// pt_BR, each other language its main country first, then any country), in menu order.
QList<SpellDictionary> find(const QString& folder);

// The interface language when a dictionary exists for it, else English, else the first there is;
// empty when there is none.
QString defaultLanguage(const QString& interfaceLanguage, const QList<SpellDictionary>& available);

} // namespace spell_dictionaries

} // namespace lumora
