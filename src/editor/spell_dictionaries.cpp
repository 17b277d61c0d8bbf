/*
 * Finds the Hunspell file pairs in a folder and picks which language to check by default. find()
 * walks a fixed table of languages and takes at most one dictionary for each, so the order of its
 * result is the order of the table. defaultLanguage() depends on that order when it falls back to
 * the first entry.
 */
#include "editor/spell_dictionaries.h"

#include "kit/locale_provider.h"

#include <QDir>
#include <QFileInfo>

namespace lumora::spell_dictionaries {

namespace {

struct LanguageInfo {
    const char* code;
    const char* preferred; // the dictionary file names tried first
};

// The interface languages' own list is the language provider's; this only says which dictionary
// files stand for each.
constexpr LanguageInfo kLanguages[] = {
    {"en", "en_US en_GB en"}, {"ru", "ru_RU ru"}, {"es", "es_ES es"}, {"fr", "fr_FR fr"},
    {"zh", "zh_CN zh"},       {"tr", "tr_TR tr"}, {"de", "de_DE de"}, {"pt", "pt_BR pt_PT pt"},
};

std::optional<SpellDictionary> dictionaryIn(const QDir& dir, const LanguageInfo& info)
{
    // A dictionary counts only when both files are readable; a lone .aff is passed over and the
    // next name is tried.
    auto pair = [&](const QString& base) -> std::optional<SpellDictionary> {
        const QString aff = dir.filePath(base + QStringLiteral(".aff"));
        const QString dic = dir.filePath(base + QStringLiteral(".dic"));
        if (QFileInfo(aff).isReadable() && QFileInfo(dic).isReadable())
            return SpellDictionary{QString::fromLatin1(info.code), aff, dic};
        return std::nullopt;
    };
    for (const QString& base : QString::fromLatin1(info.preferred).split(u' ')) {
        if (auto d = pair(base))
            return d;
    }
    // None of the preferred names exist, so any regional variant will do. Sorting by name makes
    // the choice repeatable: with de_AT and de_CH present, de_AT is tried first.
    const QStringList others = dir.entryList({QString::fromLatin1(info.code) + QStringLiteral("_*.aff")}, QDir::Files, QDir::Name);
    for (const QString& aff : others) {
        if (auto d = pair(QFileInfo(aff).completeBaseName()))
            return d;
    }
    return std::nullopt;
}

} // namespace

const QStringList& interfaceLanguages()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList codes = [] {
        QStringList out;
        for (const LocaleProvider::Language& l : LocaleProvider::languages())
            out << l.code;
        return out;
    }();
    return codes;
}

QString label(const QString& language)
{
    for (const LocaleProvider::Language& l : LocaleProvider::languages()) {
        if (language == l.code)
            return l.label;
    }
    // A code the provider does not list is shown as it is.
    return language;
}

QList<SpellDictionary> find(const QString& folder)
{
    QList<SpellDictionary> out;
    const QDir dir(folder);
    // An empty path must be refused explicitly, because QDir takes it for the current directory,
    // which exists.
    if (folder.isEmpty() || !dir.exists())
        return out;
    for (const LanguageInfo& l : kLanguages) {
        if (auto d = dictionaryIn(dir, l))
            out << *d;
    }
    return out;
}

// With "fr" as interface language and only Russian and German available, there is neither French
// nor English, so the result is "ru" when that entry comes first.
QString defaultLanguage(const QString& interfaceLanguage, const QList<SpellDictionary>& available)
{
    auto has = [&](const QString& code) {
        return std::any_of(available.begin(), available.end(), [&](const SpellDictionary& d) { return d.language == code; });
    };
    if (has(interfaceLanguage))
        return interfaceLanguage;
    if (has(QStringLiteral("en")))
        return QStringLiteral("en");
    return available.isEmpty() ? QString() : available.front().language;
}

} // namespace lumora::spell_dictionaries
