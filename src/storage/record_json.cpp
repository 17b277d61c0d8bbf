/*
 * Turns records into compact JSON text and back. recordJson walks the value with write and
 * writeString, leaving numbers, booleans and null to nlohmann. parseRecordJson tries Reader first
 * and, when it refuses, parses the whole text again with nlohmann. Reader may therefore refuse
 * valid text at the cost of time only, but must not accept what nlohmann would reject or read
 * differently. Both directions check UTF-8 with sequenceLength.
 */
#include "storage/record_json.h"

#include <cctype>
#include <cstring>

namespace lumora {

namespace {

// Length of the valid UTF-8 sequence starting at p (at most end), or 0 when it is not valid
// (overlong forms, surrogates and code points above U+10FFFF are not).
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = p[0];
    // Tests the bound before reading the byte, so a sequence cut off by the end of the text counts
    // as invalid.
    auto continuation = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII. The bytes C3 A9
    // give 2.
    if (b >= 0xC2 && b <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // encode a surrogate (U+D800 to U+DFFF).
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F))
            return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        // F0 90 begins U+10000, the first code point that needs four bytes, and F4 8F leads up to
        // U+10FFFF, the last one there is.
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F))
            return 0;
        return 4;
    }
    // ASCII bytes also end here with 0, so callers must deal with them before asking.
    return 0;
}

// Appends text as a quoted JSON string. Stretches that need no escaping are copied in one go; the
// loop stops only for a quote, a backslash, a control byte or a non-ASCII byte.
void writeString(const std::string& text, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Room for the text, an eighth more for escapes and the two quotes: 80 bytes reserve 92. It is
    // only an estimate, as one control byte can grow to six, and the string still grows when
    // needed.
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out.push_back('"');
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        if (p == end)
            break;
        const unsigned char c = *p;
        // Non-ASCII characters are copied as UTF-8 rather than escaped, once their bytes are
        // checked.
        if (c >= 0x80) {
            const std::size_t n = sequenceLength(p, end);
            if (n == 0) {
                // Let nlohmann report the invalid byte exactly as dump() would.
                Record(text).dump();
                // Reached only if dump() did not throw. Something must throw here, because a
                // length of 0 would leave p in place and the loop would never end.
                throw nlohmann::json::type_error::create(316, "invalid UTF-8 byte", nullptr);
            }
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        const char* shortForm = nullptr;
        switch (c) {
        case '"': shortForm = "\\\""; break;
        case '\\': shortForm = "\\\\"; break;
        case '\b': shortForm = "\\b"; break;
        case '\f': shortForm = "\\f"; break;
        case '\n': shortForm = "\\n"; break;
        case '\r': shortForm = "\\r"; break;
        case '\t': shortForm = "\\t"; break;
        default: break;
        }
        // Every short form is exactly two bytes, which the fixed count relies on.
        if (shortForm) {
            out.append(shortForm, 2);
            ++p;
            continue;
        }
        out.append("\\u00", 4);
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
        ++p;
    }
    out.push_back('"');
}

void write(const Record& value, std::string& out)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        out.push_back('{');
        bool first = true;
        // Members come out in the order the record holds them, which is what keeps field order
        // across a write and a read.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out.push_back(',');
            first = false;
            writeString(it.key(), out);
            out.push_back(':');
            write(it.value(), out);
        }
        out.push_back('}');
        break;
    }
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out.push_back(',');
            first = false;
            write(item, out);
        }
        out.push_back(']');
        break;
    }
    case nlohmann::json::value_t::string: writeString(value.get_ref<const std::string&>(), out); break;
    // Null, booleans and numbers take nlohmann's own form; a float that is not finite is written
    // as null.
    default: out += value.dump(); break;
    }
}

// A recursive-descent reader for the JSON the database writes. On anything unexpected it gives up
// (returns false) and the caller falls back to nlohmann's own parser, which then reports the error.
class Reader {
public:
    // Keeps bare pointers into text, so the string must outlive the reader and stay unchanged.
    explicit Reader(const std::string& text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool document(Record& out)
    {
        if (!value(out, 0))
            return false;
        skipSpace();
        // White space may follow the value; anything else makes the document invalid.
        return m_p == m_end;
    }

private:
    // Bounds the recursion of value, object and array, so deep nesting cannot use up the stack.
    // The outermost value has depth 0, and a value at depth 257 is refused, which hands the text
    // to nlohmann.
    static constexpr int MAX_DEPTH = 256;

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char* word, Record value, Record& out)
    {
        const std::size_t n = std::strlen(word);
        // Checks the bytes left before comparing, so memcmp stays inside the text. In "truex" the
        // word matches and the x is then refused by the caller, which expects a comma, a closing
        // bracket or the end.
        if (std::size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        out = std::move(value);
        return true;
    }

    bool value(Record& out, int depth)
    {
        skipSpace();
        if (m_p == m_end || depth > MAX_DEPTH)
            return false;
        // The first character alone decides the kind of value; whatever is not listed is tried as
        // a number, which fails if it is none.
        switch (*m_p) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': {
            std::string s;
            if (!string(s))
                return false;
            out = std::move(s);
            return true;
        }
        case 't': return literal("true", true, out);
        case 'f': return literal("false", false, out);
        case 'n': return literal("null", nullptr, out);
        default: return number(out);
        }
    }

    bool object(Record& out, int depth)
    {
        ++m_p;
        out = Record::object();
        skipSpace();
        // The empty object is settled here, so inside the loop a key is required and {"a":1,} is
        // refused.
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        while (true) {
            skipSpace();
            std::string key;
            if (m_p == m_end || *m_p != '"' || !string(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            Record member;
            if (!value(member, depth + 1))
                return false;
            // nlohmann keeps the last of repeated keys; so does operator[].
            out[key] = std::move(member);
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            // Steps past the character even when it is wrong; the position need not be restored,
            // since a failure abandons the whole read.
            if (*m_p++ != ',')
                return false;
        }
    }

    bool array(Record& out, int depth)
    {
        ++m_p;
        out = Record::array();
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        // After a comma another item must follow: in [1,] value() meets the closing bracket,
        // number() finds no digits and the read fails.
        while (true) {
            Record item;
            if (!value(item, depth + 1))
                return false;
            out.push_back(std::move(item));
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out)
    {
        // Needs four characters left, and the position moves only once all four have proved to be
        // hex digits.
        if (m_end - m_p < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0)
                return false;
            // "00e9" builds up as 0, 0, 14 and then 14 * 16 + 9 = 233, which is U+00E9.
            out = out * 16 + unsigned(d);
        }
        m_p += 4;
        return true;
    }

    // Expects a code point that is no surrogate and at most U+10FFFF, which escape ensures. U+20AC
    // takes the three-byte branch and gives E2 82 AC.
    static void appendUtf8(unsigned cp, std::string& out)
    {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    bool escape(std::string& out)
    {
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        switch (c) {
        case '"': out.push_back('"'); return true;
        case '\\': out.push_back('\\'); return true;
        case '/': out.push_back('/'); return true;
        case 'b': out.push_back('\b'); return true;
        case 'f': out.push_back('\f'); return true;
        case 'n': out.push_back('\n'); return true;
        case 'r': out.push_back('\r'); return true;
        case 't': out.push_back('\t'); return true;
        case 'u': {
            unsigned cp = 0;
            if (!hex4(cp))
                return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned low = 0;
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                    return false;
                m_p += 2;
                if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                // A low surrogate on its own has no UTF-8 form.
                return false;
            }
            appendUtf8(cp, out);
            return true;
        }
        default: return false;
        }
    }

    // Called with the position on the opening quote. It appends to out, so callers pass an empty
    // string, and it leaves the position just after the closing quote.
    bool string(std::string& out)
    {
        ++m_p;
        while (true) {
            const char* run = m_p;
            while (m_p < m_end) {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                if (c >= 0x80) {
                    const std::size_t n = sequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                                                         reinterpret_cast<const unsigned char*>(m_end));
                    if (n == 0)
                        return false;
                    m_p += n;
                } else {
                    ++m_p;
                }
            }
            out.append(run, std::size_t(m_p - run));
            // The run stopped at the end, a control byte, a quote or a backslash. The first two
            // are errors, as JSON wants control characters escaped.
            if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20)
                return false;
            if (*m_p++ == '"')
                return true;
            // Only a backslash is left at this point, and it has just been stepped over.
            if (!escape(out))
                return false;
        }
    }

    // Numbers are short: nlohmann reads them, so integer, unsigned and floating values come out as its
    // parser makes them.
    bool number(Record& out)
    {
        const char* start = m_p;
        // Gathers every character a number may contain without checking their order; a run such as
        // 1-2 is refused by the parse below.
        while (m_p < m_end && (std::isdigit(static_cast<unsigned char>(*m_p)) || *m_p == '-' || *m_p == '+' ||
                               *m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            ++m_p;
        if (m_p == start)
            return false;
        // The last argument turns exceptions off, so a bad number comes back as a discarded value
        // and becomes a plain false.
        out = Record::parse(start, m_p, nullptr, false);
        return !out.is_discarded();
    }

    // The next unread byte; it never passes m_end, and each read through it is preceded by a check
    // against the end.
    const char* m_p;
    const char* m_end;
};

} // namespace

Record parseRecordJson(const std::string& text)
{
    Record out;
    // After a refusal out may be half filled; it is dropped and nlohmann starts again from the
    // first byte, throwing if the text is malformed.
    if (Reader(text).document(out))
        return out;
    return Record::parse(text);
}

std::string recordJson(const Record& record)
{
    std::string out;
    // Throws nlohmann's type_error when a key or string is not valid UTF-8.
    write(record, out);
    return out;
}

} // namespace lumora
