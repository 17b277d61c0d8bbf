#pragma once

#include "editor/spell_words.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

namespace lumora {

// One Hunspell dictionary. Not thread-safe: one thread at a time (the owner locks).
class SpellChecker {
public:
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Null, with the reason in *error, when the files cannot be read or their encoding is neither
    // UTF-8 nor ISO8859-1.
    static std::unique_ptr<SpellChecker> open(const QString& affPath, const QString& dicPath, QString* error = nullptr);

    bool isCorrect(QStringView word);
    QStringList suggestions(QStringView word, int max);
    // Accepted from now on, in this dictionary only (the caller keeps the personal list).
    void addWord(QStringView word);

    // The words of text this dictionary rejects; screenplay shorthand is never among them.
    QList<SpellWord> misspelt(QStringView text);

private:
    SpellChecker(std::unique_ptr<Hunspell> hunspell, bool utf8);
    std::string encode(QStringView word) const;
    QString decode(const std::string& bytes) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8;
};

} // namespace lumora
