/*
 * Turns an interface language code into a locale through one small table, and formats counts and
 * dates with it. The formatting calls ask for the current language each time, so they follow a
 * switch with no cache to refresh.
 */
#include "kit/locale_format.h"

#include "kit/i18n.h"

namespace lumora::locale_format {

QString icuLocaleName(const QString& languageCode)
{
    struct Entry {
        const char* code;
        const char* locale;
    };
    static constexpr Entry kLocales[] = {
        {"en", "en_US"}, {"ru", "ru_RU"}, {"es", "es_ES"}, {"fr", "fr_FR"},
        {"zh", "zh_Hans_CN"}, {"tr", "tr_TR"}, {"de", "de_DE"}, {"pt", "pt_BR"},
    };
    // The match is exact: "pt" gives "pt_BR", while "PT" or "pt-BR" falls through to "en_US".
    for (const Entry& e : kLocales) {
        if (languageCode == QLatin1String(e.code))
            return QString::fromLatin1(e.locale);
    }
    return QStringLiteral("en_US");
}

QLocale qtLocale(const QString& languageCode)
{
    return QLocale(icuLocaleName(languageCode));
}

QLocale interfaceLocale()
{
    return qtLocale(i18n::language());
}

QString count(qint64 n)
{
    return interfaceLocale().toString(n);
}

QString date(const QDate& date, QLocale::FormatType format)
{
    return interfaceLocale().toString(date, format);
}

QString dateTime(const QDateTime& moment, QLocale::FormatType format)
{
    return interfaceLocale().toString(moment, format);
}

} // namespace lumora::locale_format
