#pragma once

#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>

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

// QString::fromUtf8 drops a byte order mark at the start of its input, which silently shortens a stored
// text that begins with U+FEFF (a zero-width no-break space). Stored texts must come back unchanged.
inline QString fromUtf8Exact(std::string_view utf8)
{
    if (utf8.size() < 3 || utf8.compare(0, 3, "\xEF\xBB\xBF") != 0)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

inline QString fromStd(const std::string& text)
{
    return fromUtf8Exact(text);
}

} // namespace lumora
