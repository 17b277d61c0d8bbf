#pragma once

#include <QString>

namespace lumora::i18n {

// The interface texts of the current language, from the compiled-in catalogues
// (resources/i18n/<lang>.json, nested objects addressed by dotted keys). English is the fallback
// for a key the language lacks; a key missing everywhere shows as "group.key" itself.
QString text(const QString& group, const QString& key);
// "{name}" placeholders replaced from the pairs.
QString text(const QString& group, const QString& key, std::initializer_list<std::pair<QString, QString>> args);

// The current language code ("en" until another catalogue is chosen).
QString language();
// Switches the catalogue; unknown codes keep English. Emits nothing: views re-read on their own signal.
void setLanguage(const QString& code);

} // namespace lumora::i18n
