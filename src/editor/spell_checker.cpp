/*
 * Wraps one Hunspell dictionary and converts between Qt strings and the dictionary's own byte
 * encoding. open() is the way to get an instance: it settles the encoding once, and encode() and
 * decode() then follow it for each word passed in or suggestion handed back. misspelt() splits a
 * text into words and keeps those that are neither screenplay terms nor accepted by isCorrect().
 */
#include "editor/spell_checker.h"

#include <QFileInfo>

#include <hunspell.hxx>

namespace lumora {

SpellChecker::SpellChecker(std::unique_ptr<Hunspell> hunspell, bool utf8) : m_hunspell(std::move(hunspell)), m_utf8(utf8) {}

// Defined here because the header only declares Hunspell, and unique_ptr needs the complete type
// to delete it.
SpellChecker::~SpellChecker() = default;

std::unique_ptr<SpellChecker> SpellChecker::open(const QString& affPath, const QString& dicPath, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::unique_ptr<SpellChecker>();
    };
    // Checked first because the Hunspell constructor does not report files it cannot open.
    if (!QFileInfo(affPath).isReadable() || !QFileInfo(dicPath).isReadable())
        return fail(QStringLiteral("dictionary files not readable: ") + affPath);
    auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
    // Upper case makes the comparison independent of how the affix file spells the name, so
    // "utf-8" is accepted too.
    const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).toUpper();
    const bool utf8 = encoding == QLatin1String("UTF-8");
    if (!utf8 && encoding != QLatin1String("ISO8859-1"))
        return fail(QStringLiteral("unsupported dictionary encoding ") + encoding + QStringLiteral(": ") + affPath);
    // The constructor is private, so make_unique cannot be used here.
    return std::unique_ptr<SpellChecker>(new SpellChecker(std::move(hunspell), utf8));
}

std::string SpellChecker::encode(QStringView word) const
{
    const QString w = spell_words::normalized(word);
    return m_utf8 ? w.toStdString() : w.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string& bytes) const
{
    return m_utf8 ? QString::fromStdString(bytes) : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

bool SpellChecker::isCorrect(QStringView word)
{
    // A word the dictionary's encoding cannot hold is not one it could judge.
    if (!m_utf8) {
        // U+2019, the typographic apostrophe, lies above 0xff but does not exempt a word from
        // checking. With an ISO8859-1 dictionary a Cyrillic word counts as correct instead of
        // being marked.
        for (QChar c : word)
            if (c.unicode() > 0xff && c != QChar(0x2019))
                return true;
    }
    return m_hunspell->spell(encode(word));
}

QStringList SpellChecker::suggestions(QStringView word, int max)
{
    QStringList out;
    // Hunspell's order is kept and the list is cut at max; a max of 0 gives an empty list.
    for (const std::string& s : m_hunspell->suggest(encode(word))) {
        if (out.size() >= max)
            break;
        out << decode(s);
    }
    return out;
}

void SpellChecker::addWord(QStringView word)
{
    m_hunspell->add(encode(word));
}

// The returned positions count from the start of text, so callers can use them on the same string
// without conversion.
QList<SpellWord> SpellChecker::misspelt(QStringView text)
{
    QList<SpellWord> out;
    for (const SpellWord& w : spell_words::split(text)) {
        const QStringView word = text.mid(w.start, w.length);
        if (!spell_words::isScreenplayTerm(word) && !isCorrect(word))
            out.append(w);
    }
    return out;
}

} // namespace lumora
