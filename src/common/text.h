#pragma once

#include <QString>

namespace lumora {

// Sizes of texts are UTF-8 byte lengths; "characters" in names and excerpts are UTF-16 units (size()).
inline qsizetype utf8Length(const QString& text)
{
    return text.toUtf8().size();
}

inline std::string toStd(const QString& text)
{
    return text.toStdString();
}

inline QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace lumora
