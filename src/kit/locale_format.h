#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace lumora::locale_format {

// The locale whose conventions an interface language writes with: Chinese is written in simplified
// characters (zh_Hans_CN), Portuguese as in Brazil (pt_BR), the others in their own main country.
// An unknown code gives English. The ICU form ("zh_Hans_CN") and the Qt one are the same locale.
QString icuLocaleName(const QString& languageCode);
QLocale qtLocale(const QString& languageCode);
// The same for the current interface language.
QLocale interfaceLocale();

// A count grouped the way the interface language groups digits ("12,345", "12.345", "12 345").
QString count(qint64 n);
// A date (and time) in the interface language's own short or long form.
QString date(const QDate& date, QLocale::FormatType format = QLocale::LongFormat);
QString dateTime(const QDateTime& moment, QLocale::FormatType format = QLocale::ShortFormat);

} // namespace lumora::locale_format
