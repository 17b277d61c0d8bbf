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

// White space as the stored documents' other readers (the sync peers) understand it: ECMAScript's white
// space and line terminators. Names, headings and the keys of derived ids are trimmed by this one rule,
// so that two clients derive the same names and ids from the same text. Qt's own rule differs: it takes
// U+0085 and leaves U+FEFF.
inline bool isEcmaWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

inline QString ecmaTrimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isEcmaWhiteSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isEcmaWhiteSpace(text.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

inline bool isEcmaBlank(const QString& text)
{
    for (QChar c : text)
        if (!isEcmaWhiteSpace(c.unicode()))
            return false;
    return true;
}

} // namespace lumora
