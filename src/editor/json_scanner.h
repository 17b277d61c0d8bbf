#pragma once

#include <QString>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// Reads JSON text (RFC 8259, UTF-8) and reports it as events to a handler, the way a SAX parser
// does. Containers are tracked on an explicit stack, so nesting depth costs memory, never call
// stack. Strings without escapes are handed out as views into the text; the others are decoded
// into a buffer that the next string overwrites.
//
// Why not nlohmann's parser: its lexer copies every byte into two buffers and runs at about
// 60 MB/s; a 120-page screenplay is a megabyte of JSON and is read on every load and every
// extraction.
//
// The handler provides, each returning false to stop the scan:
//   null(), boolean(bool), number_integer(int64_t) for negative integers, number_unsigned(uint64_t)
//   for the others, number_float() for fractions, exponents and integers beyond 64 bits (their
//   value is never needed), string(string_view, bool stable) where stable means the view lives as
//   long as the text, key(string_view), start_object(), end_object(), start_array(), end_array().
template <typename Handler>
class JsonScanner {
public:
    JsonScanner(std::string_view text, Handler& handler)
        : m_begin(text.data()), m_pos(text.data()), m_end(text.data() + text.size()), m_handler(handler)
    {
    }

    // False when the text is not JSON (error() says why) or the handler stopped (error() empty).
    bool run();
    const QString& error() const { return m_error; }

private:
    bool value();
    bool string(std::string_view& out, bool& stable);
    bool escape();
    bool unicodeEscape();
    bool hex4(char32_t& out);
    bool utf8Sequence();
    bool number();
    bool literal(std::string_view word);
    bool close();
    void skipWhitespace();
    bool fail(const char* at, const char* reason);

    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    Handler& m_handler;
    std::vector<char> m_stack; // '{' or '[' for each open container
    bool m_justOpened = false;
    std::string m_scratch; // the decoded form of a string with escapes
    QString m_error;
};

template <typename Handler>
bool JsonScanner<Handler>::fail(const char* at, const char* reason)
{
    int line = 1;
    const char* lineStart = m_begin;
    for (const char* p = m_begin; p < at; ++p) {
        if (*p == '\n') {
            ++line;
            lineStart = p + 1;
        }
    }
    m_error = QStringLiteral("malformed JSON at line %1, column %2: %3")
                  .arg(line)
                  .arg(qint64(at - lineStart) + 1)
                  .arg(QLatin1String(reason));
    return false;
}

template <typename Handler>
void JsonScanner<Handler>::skipWhitespace()
{
    while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\r' || *m_pos == '\t'))
        ++m_pos;
}

template <typename Handler>
bool JsonScanner<Handler>::run()
{
    if (m_end - m_pos >= 3 && std::string_view(m_pos, 3) == "\xEF\xBB\xBF")
        m_pos += 3; // a byte order mark is tolerated, as most JSON readers do
    skipWhitespace();
    if (!value())
        return false;
    while (!m_stack.empty()) {
        skipWhitespace();
        if (m_pos == m_end)
            return fail(m_pos, "unexpected end of text");
        const char closer = m_stack.back() == '{' ? '}' : ']';
        if (*m_pos == closer) {
            ++m_pos;
            if (!close())
                return false;
            continue;
        }
        if (!m_justOpened) {
            if (*m_pos != ',')
                return fail(m_pos, m_stack.back() == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
            ++m_pos;
            skipWhitespace();
        }
        m_justOpened = false;
        if (m_stack.back() == '{') {
            if (m_pos == m_end || *m_pos != '"')
                return fail(m_pos, "expected a member name");
            std::string_view name;
            bool stable = false;
            if (!string(name, stable))
                return false;
            if (!m_handler.key(name))
                return false;
            skipWhitespace();
            if (m_pos == m_end || *m_pos != ':')
                return fail(m_pos, "expected ':'");
            ++m_pos;
            skipWhitespace();
        }
        if (!value())
            return false;
    }
    skipWhitespace();
    if (m_pos != m_end)
        return fail(m_pos, "text after the end of the value");
    return true;
}

template <typename Handler>
bool JsonScanner<Handler>::close()
{
    const bool object = m_stack.back() == '{';
    m_stack.pop_back();
    m_justOpened = false;
    return object ? m_handler.end_object() : m_handler.end_array();
}

template <typename Handler>
bool JsonScanner<Handler>::value()
{
    if (m_pos == m_end)
        return fail(m_pos, "unexpected end of text");
    switch (*m_pos) {
    case '{':
    case '[': {
        const char opener = *m_pos++;
        m_stack.push_back(opener);
        m_justOpened = true;
        return opener == '{' ? m_handler.start_object() : m_handler.start_array();
    }
    case '"': {
        std::string_view text;
        bool stable = false;
        return string(text, stable) && m_handler.string(text, stable);
    }
    case 't': return literal("true") && m_handler.boolean(true);
    case 'f': return literal("false") && m_handler.boolean(false);
    case 'n': return literal("null") && m_handler.null();
    default:
        if (*m_pos == '-' || (*m_pos >= '0' && *m_pos <= '9'))
            return number();
        return fail(m_pos, "unexpected character");
    }
}

template <typename Handler>
bool JsonScanner<Handler>::literal(std::string_view word)
{
    if (std::size_t(m_end - m_pos) < word.size() || std::string_view(m_pos, word.size()) != word)
        return fail(m_pos, "invalid literal");
    m_pos += word.size();
    return true;
}

template <typename Handler>
bool JsonScanner<Handler>::number()
{
    const bool negative = *m_pos == '-';
    if (negative)
        ++m_pos;
    auto isDigit = [this] { return m_pos < m_end && *m_pos >= '0' && *m_pos <= '9'; };
    if (!isDigit())
        return fail(m_pos, "invalid number");
    const char* digits = m_pos;
    if (*m_pos == '0')
        ++m_pos;
    else
        while (isDigit())
            ++m_pos;
    const char* digitsEnd = m_pos;
    bool fractional = false;
    if (m_pos < m_end && *m_pos == '.') {
        ++m_pos;
        if (!isDigit())
            return fail(m_pos, "invalid number");
        while (isDigit())
            ++m_pos;
        fractional = true;
    }
    if (m_pos < m_end && (*m_pos == 'e' || *m_pos == 'E')) {
        ++m_pos;
        if (m_pos < m_end && (*m_pos == '+' || *m_pos == '-'))
            ++m_pos;
        if (!isDigit())
            return fail(m_pos, "invalid number");
        while (isDigit())
            ++m_pos;
        fractional = true;
    }
    if (!fractional) {
        std::uint64_t magnitude = 0;
        const auto parsed = std::from_chars(digits, digitsEnd, magnitude);
        if (parsed.ec == std::errc{}) {
            if (!negative)
                return m_handler.number_unsigned(magnitude);
            if (magnitude <= std::uint64_t(INT64_MAX) + 1)
                return m_handler.number_integer(std::int64_t(0 - magnitude));
        }
    }
    return m_handler.number_float();
}

template <typename Handler>
bool JsonScanner<Handler>::string(std::string_view& out, bool& stable)
{
    const char* start = ++m_pos; // past the opening quote
    // Fast path: no escapes, so the text itself is the value. Eight bytes at a time while none of
    // them is a quote, a backslash, a control character or part of a multi-byte sequence.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto plainWord = [this] {
        std::uint64_t word;
        std::memcpy(&word, m_pos, sizeof word);
        const std::uint64_t quotes = word ^ (ones * '"');
        const std::uint64_t backslashes = word ^ (ones * '\\');
        const std::uint64_t special = ((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes)
            | ((word - ones * 0x20) & ~word) | word;
        return (special & highs) == 0;
    };
    for (;;) {
        while (m_end - m_pos >= 8 && plainWord())
            m_pos += 8;
        if (m_pos == m_end)
            break;
        const auto byte = static_cast<unsigned char>(*m_pos);
        if (byte == '"') {
            out = std::string_view(start, std::size_t(m_pos - start));
            stable = true;
            ++m_pos;
            return true;
        }
        if (byte == '\\')
            break;
        if (byte < 0x20)
            return fail(m_pos, "control character in a string");
        if (byte < 0x80)
            ++m_pos;
        else if (!utf8Sequence())
            return false;
    }
    m_scratch.assign(start, m_pos);
    const char* run = m_pos;
    while (m_pos < m_end) {
        const auto byte = static_cast<unsigned char>(*m_pos);
        if (byte == '"' || byte == '\\') {
            m_scratch.append(run, m_pos);
            if (byte == '"') {
                out = m_scratch;
                stable = false;
                ++m_pos;
                return true;
            }
            if (!escape())
                return false;
            run = m_pos;
        } else if (byte < 0x20) {
            return fail(m_pos, "control character in a string");
        } else if (byte < 0x80) {
            ++m_pos;
        } else if (!utf8Sequence()) {
            return false;
        }
    }
    return fail(m_pos, "unterminated string");
}

template <typename Handler>
bool JsonScanner<Handler>::escape()
{
    const char* at = m_pos++;
    if (m_pos == m_end)
        return fail(at, "unterminated string");
    const char code = *m_pos++;
    switch (code) {
    case '"': m_scratch.push_back('"'); return true;
    case '\\': m_scratch.push_back('\\'); return true;
    case '/': m_scratch.push_back('/'); return true;
    case 'b': m_scratch.push_back('\b'); return true;
    case 'f': m_scratch.push_back('\f'); return true;
    case 'n': m_scratch.push_back('\n'); return true;
    case 'r': m_scratch.push_back('\r'); return true;
    case 't': m_scratch.push_back('\t'); return true;
    case 'u': return unicodeEscape();
    default: return fail(at, "invalid escape");
    }
}

template <typename Handler>
bool JsonScanner<Handler>::hex4(char32_t& out)
{
    if (m_end - m_pos < 4)
        return fail(m_pos, "invalid \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *m_pos++;
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return fail(m_pos - 1, "invalid \\u escape");
        out = out * 16 + char32_t(digit);
    }
    return true;
}

template <typename Handler>
bool JsonScanner<Handler>::unicodeEscape()
{
    const char* at = m_pos - 2;
    char32_t code = 0;
    if (!hex4(code))
        return false;
    if (code >= 0xDC00 && code <= 0xDFFF)
        return fail(at, "unpaired surrogate in a \\u escape");
    if (code >= 0xD800 && code <= 0xDBFF) {
        char32_t low = 0;
        if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
            return fail(at, "unpaired surrogate in a \\u escape");
        m_pos += 2;
        if (!hex4(low))
            return false;
        if (low < 0xDC00 || low > 0xDFFF)
            return fail(at, "unpaired surrogate in a \\u escape");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
        m_scratch.push_back(char(code));
    } else if (code < 0x800) {
        m_scratch.push_back(char(0xC0 | (code >> 6)));
        m_scratch.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        m_scratch.push_back(char(0xE0 | (code >> 12)));
        m_scratch.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        m_scratch.push_back(char(0x80 | (code & 0x3F)));
    } else {
        m_scratch.push_back(char(0xF0 | (code >> 18)));
        m_scratch.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        m_scratch.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        m_scratch.push_back(char(0x80 | (code & 0x3F)));
    }
    return true;
}

// One multi-byte UTF-8 sequence at m_pos, well-formed as Unicode defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
template <typename Handler>
bool JsonScanner<Handler>::utf8Sequence()
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_pos);
    const auto available = std::size_t(m_end - m_pos);
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return fail(m_pos, "invalid UTF-8");
    }
    if (available < length || p[1] < low || p[1] > high)
        return fail(m_pos, "invalid UTF-8");
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return fail(m_pos, "invalid UTF-8");
    }
    m_pos += length;
    return true;
}

} // namespace lumora
