/*
 * Turns pasted HTML or plain text into editor blocks, and can also write HTML back with its
 * presentational attributes removed. Both HTML routes pull tokens from HtmlTokenizer and pass
 * start tags through cleanTag; cleanHtml then writes the tokens out again, while htmlToBlocks
 * feeds them to a BlockBuilder that tracks open elements, formatting and the block in progress.
 * Tokens hold offsets and views into the input string, so it must stay alive and unchanged until
 * the last token is used. References are decoded only in BlockBuilder, which is why cleanHtml
 * leaves them as written. Plain text takes a shorter route that starts every line from a copy of a
 * prototype block.
 */
#include "editor/paste_converter.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace lumora {

namespace {

// ---------------------------------------------------------------------------------------------
// Characters

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Tabs are not collapsed: they become tab nodes.
bool isCollapsibleSpace(QChar c)
{
    // U+00A0 is not in the list, so an &nbsp; reaches the block as a character of its own and is
    // not folded into its neighbours.
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c);
}

// Characters the live QTextDocument uses for its own structure (object replacement, frame markers)
// or that cannot travel through the stored JSON sensibly.
bool isReservedChar(QChar c)
{
    const char16_t u = c.unicode();
    // BlockBuilder::text tests decoded characters, so one of these written as a numeric reference,
    // such as &#xFFFC;, is dropped as well.
    return u == 0 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1;
}

bool isLineSeparator(QChar c)
{
    return c.unicode() == 0x2028;
}

bool isParagraphSeparator(QChar c)
{
    return c.unicode() == 0x2029;
}

// HTML names are ASCII case-insensitive; QString::toLower would also fold non-ASCII letters.
QString asciiLower(QStringView text)
{
    // The buffer starts with undefined content, so the loop has to write every index, including
    // those of characters it does not change.
    QString out(text.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        d[i] = (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Character references

struct NamedReference {
    // Must point to a literal: the lookup table keeps views of these names, not copies.
    const char16_t* name;
    char16_t value;
};

// The names of U+00A0..U+00FF in code point order.
constexpr std::array<const char16_t*, 96> LATIN1_NAMES = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",
    u"uml",    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",
    u"deg",    u"plusmn", u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot",
    u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest",
    u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",
    u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",
    u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",  u"szlig",
    u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide",
    u"oslash", u"ugrave", u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml",
};

// Case is significant, "dagger" and "Dagger" being different characters. A value has to fit one
// UTF-16 unit, because decodeReferences appends it as a single QChar.
constexpr NamedReference OTHER_NAMES[] = {
    {u"amp", u'&'},      {u"AMP", u'&'},      {u"lt", u'<'},       {u"LT", u'<'},
    {u"gt", u'>'},       {u"GT", u'>'},       {u"quot", u'"'},     {u"QUOT", u'"'},
    {u"apos", u'\''},    {u"COPY", 0x00A9},   {u"REG", 0x00AE},    {u"OElig", 0x0152},
    {u"oelig", 0x0153},  {u"Scaron", 0x0160}, {u"scaron", 0x0161}, {u"Yuml", 0x0178},
    {u"fnof", 0x0192},   {u"circ", 0x02C6},   {u"tilde", 0x02DC},  {u"ensp", 0x2002},
    {u"emsp", 0x2003},   {u"thinsp", 0x2009}, {u"zwnj", 0x200C},   {u"zwj", 0x200D},
    {u"lrm", 0x200E},    {u"rlm", 0x200F},    {u"ndash", 0x2013},  {u"mdash", 0x2014},
    {u"lsquo", 0x2018},  {u"rsquo", 0x2019},  {u"sbquo", 0x201A},  {u"ldquo", 0x201C},
    {u"rdquo", 0x201D},  {u"bdquo", 0x201E},  {u"dagger", 0x2020}, {u"Dagger", 0x2021},
    {u"bull", 0x2022},   {u"hellip", 0x2026}, {u"permil", 0x2030}, {u"lsaquo", 0x2039},
    {u"rsaquo", 0x203A}, {u"euro", 0x20AC},   {u"trade", 0x2122},  {u"larr", 0x2190},
    {u"rarr", 0x2192},   {u"minus", 0x2212},
};

const QHash<QStringView, char16_t>& namedReferences()
{
    // Built on the first call and shared afterwards; the initialisation of a local static is
    // thread-safe.
    static const QHash<QStringView, char16_t> table = [] {
        QHash<QStringView, char16_t> t;
        // The position in LATIN1_NAMES is the code: "copy" at index 9 gives 0xA0 + 9 = U+00A9. A
        // name added or removed in the middle would shift all the names after it.
        for (std::size_t i = 0; i < LATIN1_NAMES.size(); ++i)
            t.insert(QStringView(LATIN1_NAMES[i]), char16_t(0xA0 + i));
        for (const NamedReference& ref : OTHER_NAMES)
            t.insert(QStringView(ref.name), ref.value);
        return t;
    }();
    return table;
}

// Numeric references to 0x80..0x9F mean Windows-1252, as browsers read them; 0 keeps the code.
constexpr std::array<char16_t, 32> WINDOWS_1252_C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 step comes first, so that its result goes through the range checks like any
// other code. &#150; is 0x96, index 22 of the table, and becomes U+2013; 0x81 has a 0 there and
// stays U+0081.
void appendCodePoint(QString& out, qint64 code)
{
    if (code >= 0x80 && code <= 0x9F && WINDOWS_1252_C1[std::size_t(code - 0x80)] != 0)
        code = WINDOWS_1252_C1[std::size_t(code - 0x80)];
    // Surrogate codes are refused because one on its own would make the string invalid UTF-16. A
    // reference to code 0 becomes U+FFFD here, so it is shown, whereas a raw null character is
    // dropped by isReservedChar.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out.append(QChar(QChar::ReplacementCharacter));
    } else if (code > 0xFFFF) {
        const char32_t ucs4 = char32_t(code);
        // Codes above U+FFFF need two units, high one first: U+1F600 becomes D83D DE00.
        out.append(QChar(QChar::highSurrogate(ucs4)));
        out.append(QChar(QChar::lowSurrogate(ucs4)));
    } else {
        out.append(QChar(char16_t(code)));
    }
}

// Reads "&#...;" starting at the '#'. Returns the index after the reference, or -1 when there are
// no digits (the text stays literal).
qsizetype decodeNumericReference(QStringView text, qsizetype hashAt, QString& out)
{
    qsizetype j = hashAt + 1;
    const bool hex = j < text.size() && (text[j] == u'x' || text[j] == u'X');
    if (hex)
        ++j;
    const qsizetype digitsStart = j;
    qint64 value = 0;
    for (; j < text.size(); ++j) {
        const QChar c = text[j];
        int digit = -1;
        if (isAsciiDigit(c))
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            break;
        // Once above 0x10FFFF the value is frozen, so it cannot exceed 0x10FFFF * 16 + 15 and a
        // run of digits of any length cannot overflow. The remaining digits are still consumed,
        // and appendCodePoint turns the value into U+FFFD.
        if (value <= 0x10FFFF) // past the last code point the value only needs to stay invalid
            value = value * (hex ? 16 : 10) + digit;
    }
    // Nothing has been appended to `out` yet, so for "&#;" or "&#x;" the caller can still keep the
    // text as written.
    if (j == digitsStart)
        return -1;
    // The semicolon is optional here, unlike for named references: "&#65 b" gives "A b".
    if (j < text.size() && text[j] == u';')
        ++j;
    appendCodePoint(out, value);
    return j;
}

// Named references need their semicolon; anything not recognised is kept as written. Each
// character is looked at a bounded number of times, so long runs of "&aaaa" stay linear.
QString decodeReferences(QStringView text)
{
    // Most of the work can be skipped when there is no '&', since nothing else starts a reference.
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out.append(text.mid(i));
            break;
        }
        out.append(text.mid(i, amp - i));
        // From here `i` is past the '&', whatever follows. Each round therefore moves forward even
        // when the lookup fails: "&foo;" appends the '&' alone and the next round copies "foo;".
        i = amp + 1;
        if (i < text.size() && text[i] == u'#') {
            const qsizetype after = decodeNumericReference(text, i, out);
            if (after >= 0) {
                i = after;
                continue;
            }
        } else {
            qsizetype j = i;
            while (j < text.size() && isAsciiAlnum(text[j]))
                ++j;
            if (j > i && j < text.size() && text[j] == u';') {
                const auto found = namedReferences().constFind(text.mid(i, j - i));
                if (found != namedReferences().constEnd()) {
                    // The decoded character goes straight to `out` and is not scanned again, so
                    // "&amp;lt;" gives the text "&lt;" and not "<".
                    out.append(QChar(found.value()));
                    i = j + 1;
                    continue;
                }
            }
        }
        out.append(u'&'); // not a reference: the text after it is copied by the next round
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

struct Attribute {
    QString name;   // lower-cased
    QStringView raw; // as written, references not decoded; points into the input or a literal
    bool hasValue = false;
};

// A slice [begin, end) of the input. Each token begins where the one before it ended, so together
// they cover the whole input, which lets cleanHtml copy unchanged parts by offset. The caller
// reuses one Token; next() resets the tag fields. A Dropped token may still hold a name and some
// attributes, which are not to be used.
struct Token {
    enum class Type {
        Text,     // character data, references not decoded
        RawText,  // the content of script, style and the like
        StartTag,
        EndTag,
        Markup,   // comment, doctype, processing instruction, CF_HTML header: no content
        Dropped,  // a tag cut off by the end of the input
    };
    Type type = Type::Text;
    qsizetype begin = 0;
    qsizetype end = 0;
    QString name; // tags only, lower-cased
    std::vector<Attribute> attributes;
    bool selfClosing = false;
};

// Compares exactly, so the name must already be lower-cased. Markup inside these elements is not
// split into tags: a "<p>" in a script or a noscript is part of one RawText token.
bool isRawTextElement(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("script"),  QStringLiteral("style"),   QStringLiteral("title"),
        QStringLiteral("textarea"), QStringLiteral("xmp"),    QStringLiteral("iframe"),
        QStringLiteral("noembed"), QStringLiteral("noframes"), QStringLiteral("noscript"),
    };
    return names.contains(name);
}

// Pull tokenizer over a string that must outlive it. Never fails: whatever does not parse as markup
// is text, a construct cut off by the end of the input ends there.
class HtmlTokenizer {
public:
    explicit HtmlTokenizer(QStringView input)
        : m_in(input)
    {
    }

    // Returns false only at the end of the input. An empty token is possible for RawText alone, as
    // between "<script>" and "</script>"; the pending element name is cleared then, so the next
    // call moves on to the end tag.
    bool next(Token& token)
    {
        if (m_pos >= m_in.size())
            return false;
        token.begin = m_pos;
        token.name.clear();
        token.attributes.clear();
        token.selfClosing = false;
        if (m_pos == 0 && readPreamble(token))
            return true;
        // Has to come before the test for '<', since the content of a script may itself start with
        // '<' and must not be read as a tag.
        if (!m_rawTextElement.isEmpty()) {
            readRawText(token);
            return true;
        }
        if (m_in[m_pos] != u'<') {
            readText(token, m_pos);
            return true;
        }
        readMarkup(token);
        return true;
    }

private:
    // Past the end this gives a null character, which equals none of the characters tested for, so
    // the look-ahead needs no bounds checks of its own.
    QChar at(qsizetype i) const { return i < m_in.size() ? m_in[i] : QChar(); }

    // The one place that moves m_pos, which is what keeps tokens adjacent, with no gap or overlap.
    void finish(Token& token, Token::Type type, qsizetype end)
    {
        token.type = type;
        token.end = end;
        m_pos = end;
    }

    // A byte order mark, or the "Version:0.9 StartHTML:..." lines Windows puts before the HTML.
    bool readPreamble(Token& token)
    {
        // Both may be present, the byte order mark first. The header is skipped up to the first
        // '<' and the offsets it lists are not read; with no '<' at all the whole input is header.
        // When neither is found m_pos stays at 0 and next() goes on as usual.
        qsizetype p = 0;
        if (at(0).unicode() == 0xFEFF)
            p = 1;
        if (m_in.mid(p).startsWith(u"Version:")) {
            const qsizetype tag = m_in.indexOf(u'<', p);
            p = tag < 0 ? m_in.size() : tag;
        }
        if (p == 0)
            return false;
        finish(token, Token::Type::Markup, p);
        return true;
    }

    // The search may start after m_pos. For a '<' that opens no markup it starts one further on,
    // as it would otherwise find that same '<' and produce an empty token forever: "a < b" gives
    // the texts "a " and "< b".
    void readText(Token& token, qsizetype from)
    {
        const qsizetype lt = m_in.indexOf(u'<', from);
        finish(token, Token::Type::Text, lt < 0 ? m_in.size() : lt);
    }

    // Decides by the one or two characters after '<'. A letter is needed for a tag, so "<3" is
    // text; "</3" is skipped up to the next '>' as a comment, "</>" is markup with no content, and
    // "</" as the very end of the input is text.
    void readMarkup(Token& token)
    {
        const QChar c = at(m_pos + 1);
        if (isAsciiAlpha(c))
            return readTag(token, Token::Type::StartTag, m_pos + 1);
        if (c == u'/') {
            const QChar d = at(m_pos + 2);
            if (isAsciiAlpha(d))
                return readTag(token, Token::Type::EndTag, m_pos + 2);
            if (d == u'>')
                return finish(token, Token::Type::Markup, m_pos + 3);
            if (m_pos + 2 >= m_in.size())
                return finish(token, Token::Type::Text, m_in.size());
            return readBogusComment(token);
        }
        if (c == u'!') {
            if (m_in.mid(m_pos + 2).startsWith(u"--"))
                return readComment(token);
            return readBogusComment(token);
        }
        if (c == u'?')
            return readBogusComment(token);
        readText(token, m_pos + 1); // a lone '<' is text
    }

    void readComment(Token& token)
    {
        // The short forms "<!-->" and "<!--->" are complete comments. They need their own tests
        // because the search for "-->" starts after the four opening characters and would run on
        // to the end of some later comment, swallowing the text between.
        const qsizetype body = m_pos + 4;
        if (at(body) == u'>')
            return finish(token, Token::Type::Markup, body + 1);
        if (at(body) == u'-' && at(body + 1) == u'>')
            return finish(token, Token::Type::Markup, body + 2);
        const qsizetype close = m_in.indexOf(u"-->", body);
        finish(token, Token::Type::Markup, close < 0 ? m_in.size() : close + 3);
    }

    void readBogusComment(Token& token)
    {
        // Searching from the third character lets "<!>" close itself. Doctypes and processing
        // instructions come through here too.
        const qsizetype close = m_in.indexOf(u'>', m_pos + 2);
        finish(token, Token::Type::Markup, close < 0 ? m_in.size() : close + 1);
    }

    qsizetype skipSpaces(qsizetype p) const
    {
        while (p < m_in.size() && isHtmlSpace(m_in[p]))
            ++p;
        return p;
    }

    // Reads the name, then attributes until '>'. A '/' not followed by '>' only separates, so
    // "<a/b>" has an attribute "b". Each round moves `p` forward, so the loop ends; if the input
    // ends first, the rest of it becomes one Dropped token.
    void readTag(Token& token, Token::Type type, qsizetype nameStart)
    {
        qsizetype p = nameStart;
        while (p < m_in.size() && !isHtmlSpace(m_in[p]) && m_in[p] != u'/' && m_in[p] != u'>')
            ++p;
        token.name = asciiLower(m_in.mid(nameStart, p - nameStart));
        for (;;) {
            p = skipSpaces(p);
            if (p >= m_in.size())
                return finish(token, Token::Type::Dropped, m_in.size());
            if (m_in[p] == u'>')
                break;
            if (m_in[p] == u'/') {
                ++p;
                if (at(p) == u'>') {
                    token.selfClosing = true;
                    break;
                }
                continue;
            }
            // Attributes of an end tag are parsed but not stored. They cannot simply be skipped up
            // to '>', because a quoted value may contain one.
            p = readAttribute(token, p, type == Token::Type::StartTag);
            if (p < 0)
                return finish(token, Token::Type::Dropped, m_in.size());
        }
        finish(token, type, p + 1);
        // Set for a self-closing tag as well: after "<script/>" the input is still read as raw
        // text up to the end tag.
        if (type == Token::Type::StartTag && isRawTextElement(token.name))
            m_rawTextElement = token.name;
    }

    // Returns the index after the attribute, or -1 when the input ends inside its value.
    qsizetype readAttribute(Token& token, qsizetype p, bool keep)
    {
        const qsizetype nameStart = p++; // the first character belongs to the name, even '='
        while (p < m_in.size() && !isHtmlSpace(m_in[p]) && m_in[p] != u'/' && m_in[p] != u'>'
               && m_in[p] != u'=')
            ++p;
        Attribute attribute;
        if (keep)
            attribute.name = asciiLower(m_in.mid(nameStart, p - nameStart));
        // White space is allowed on both sides of '=', so `a = b` is one attribute. `p` stays at
        // the end of the name, to be returned when no '=' follows.
        qsizetype q = skipSpaces(p);
        if (at(q) == u'=') {
            q = skipSpaces(q + 1);
            if (q >= m_in.size())
                return -1;
            attribute.hasValue = true;
            const QChar quote = m_in[q];
            // A quoted value may hold spaces and '>'. An unquoted one ends at either, but '/'
            // belongs to it, so that `href=a/b` stays whole.
            if (quote == u'"' || quote == u'\'') {
                const qsizetype close = m_in.indexOf(quote, q + 1);
                if (close < 0)
                    return -1;
                // Leaves out both quotes: in `x="ab"` the quotes are at 2 and 5, and the two
                // characters from 3 are taken.
                attribute.raw = m_in.mid(q + 1, close - q - 1);
                p = close + 1;
            } else {
                p = q;
                while (p < m_in.size() && !isHtmlSpace(m_in[p]) && m_in[p] != u'>')
                    ++p;
                attribute.raw = m_in.mid(q, p - q);
            }
        }
        if (keep)
            token.attributes.push_back(std::move(attribute));
        return p;
    }

    // The content of a raw-text element runs to its own end tag, or to the end of the input.
    void readRawText(Token& token)
    {
        const QString needle = QStringLiteral("</") + m_rawTextElement;
        qsizetype from = m_pos;
        qsizetype end = m_in.size();
        for (;;) {
            const qsizetype found = m_in.indexOf(needle, from, Qt::CaseInsensitive);
            if (found < 0)
                break;
            // The name must end here, or "</scripts>" would close a script. The end tag itself is
            // not consumed; next() reads it as an ordinary EndTag.
            const QChar after = at(found + needle.size());
            if (isHtmlSpace(after) || after == u'/' || after == u'>') {
                end = found;
                break;
            }
            from = found + 2;
        }
        // Must be cleared before the next call, which would otherwise read raw text again at the
        // same place and never get past the end tag.
        m_rawTextElement.clear();
        finish(token, Token::Type::RawText, end);
    }

    QStringView m_in;
    qsizetype m_pos = 0;
    QString m_rawTextElement; // set while the content of this element comes next
};

// ---------------------------------------------------------------------------------------------
// Cleaning

// A name starting with '=' (from "a/=b") could not be written back without turning into the value
// of the attribute before it, and means nothing anyway.
bool isStrippedAttribute(const QString& name)
{
    if (name.startsWith(u'='))
        return true;
    static const QSet<QString> presentational = {
        QStringLiteral("style"), QStringLiteral("class"), QStringLiteral("color"),
        QStringLiteral("face"),  QStringLiteral("size"),  QStringLiteral("bgcolor"),
    };
    if (presentational.contains(name))
        return true;
    // Of the "data-" attributes only these two survive, because the editor's own markup carries
    // its meaning in them.
    return name.startsWith(QLatin1String("data-")) && name != PasteConverter::SCRIPT_TYPE_ATTRIBUTE
        && name != PasteConverter::TEXT_MARKER_ATTRIBUTE;
}

// Works on the token in place, before either route uses it. A <p> gets the type "action" whatever
// type it came with, while other elements keep theirs; this is also what makes BlockBuilder treat
// every <p> as a container.
void cleanTag(Token& token)
{
    std::erase_if(token.attributes, [](const Attribute& a) { return isStrippedAttribute(a.name); });
    if (token.name == u"p") {
        // The old value has to go first: findAttribute returns the first match, so an attribute
        // left in place would win over the one appended below.
        std::erase_if(token.attributes,
                      [](const Attribute& a) { return a.name == PasteConverter::SCRIPT_TYPE_ATTRIBUTE; });
        token.attributes.push_back({PasteConverter::SCRIPT_TYPE_ATTRIBUTE, u"action", true});
    }
}

// Names come out lower-cased and values in double quotes, however they were written. Only '"'
// needs escaping: title='say "hi"' becomes title="say &quot;hi&quot;". An '&' is copied as it
// stands, since the raw value still has its references encoded and escaping would encode them
// twice.
void appendTag(QString& out, const Token& token)
{
    out += token.type == Token::Type::EndTag ? QLatin1String("</") : QLatin1String("<");
    out += token.name;
    for (const Attribute& attribute : token.attributes) {
        out += u' ';
        out += attribute.name;
        if (!attribute.hasValue)
            continue;
        out += QLatin1String("=\"");
        for (const QChar c : attribute.raw) {
            if (c == u'"')
                out += QLatin1String("&quot;");
            else
                out += c;
        }
        out += u'"';
    }
    if (token.selfClosing)
        out += u'/';
    out += u'>';
}

// ---------------------------------------------------------------------------------------------
// Conversion

bool isVoidElement(const QString& name)
{
    // These have no end tag, so BlockBuilder must not push them: they would stay open until an
    // element around them closed.
    static const QSet<QString> names = {
        QStringLiteral("area"),  QStringLiteral("base"),    QStringLiteral("basefont"),
        QStringLiteral("bgsound"), QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("frame"),   QStringLiteral("hr"),
        QStringLiteral("img"),   QStringLiteral("input"),   QStringLiteral("keygen"),
        QStringLiteral("link"),  QStringLiteral("meta"),    QStringLiteral("param"),
        QStringLiteral("source"), QStringLiteral("track"),  QStringLiteral("wbr"),
    };
    return names.contains(name);
}

// Start tags that close an open <p>, as a browser's parser does.
bool closesParagraph(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("address"), QStringLiteral("article"),    QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("center"),  QStringLiteral("details"),
        QStringLiteral("dialog"),  QStringLiteral("dir"),        QStringLiteral("div"),
        QStringLiteral("dl"),      QStringLiteral("dd"),         QStringLiteral("dt"),
        QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"),
        QStringLiteral("footer"),  QStringLiteral("form"),       QStringLiteral("h1"),
        QStringLiteral("h2"),      QStringLiteral("h3"),         QStringLiteral("h4"),
        QStringLiteral("h5"),      QStringLiteral("h6"),         QStringLiteral("header"),
        QStringLiteral("hgroup"),  QStringLiteral("hr"),         QStringLiteral("li"),
        QStringLiteral("listing"), QStringLiteral("main"),       QStringLiteral("menu"),
        QStringLiteral("nav"),     QStringLiteral("ol"),         QStringLiteral("p"),
        QStringLiteral("pre"),     QStringLiteral("section"),    QStringLiteral("summary"),
        QStringLiteral("table"),   QStringLiteral("ul"),
    };
    return names.contains(name);
}

// Elements whose start and end begin a new block.
bool isBlockLevel(const QString& name)
{
    // These end a block but do not close an open <p>. Table cells are left out on purpose of the
    // row: td and th share one block, parted by tabs.
    static const QSet<QString> extra = {
        QStringLiteral("body"),  QStringLiteral("caption"), QStringLiteral("html"),
        QStringLiteral("legend"), QStringLiteral("tbody"),  QStringLiteral("tfoot"),
        QStringLiteral("thead"), QStringLiteral("tr"),
    };
    return closesParagraph(name) || extra.contains(name);
}

// b, strong, i, em, u: index into the formatting stacks, or -1.
int formattingIndex(const QString& name)
{
    // b and strong have separate stacks, so </b> does not close a <strong>, though
    // FORMATTING_COUNTER makes both count as bold. The same goes for i and em.
    if (name == u"b")
        return 0;
    if (name == u"strong")
        return 1;
    if (name == u"i")
        return 2;
    if (name == u"em")
        return 3;
    if (name == u"u")
        return 4;
    return -1;
}

// Formatting tag index -> which of bold (0), italic (1), underline (2) it counts towards.
constexpr std::array<std::size_t, 5> FORMATTING_COUNTER = {0, 0, 1, 1, 2};

const Attribute* findAttribute(const Token& token, QStringView name)
{
    // The first of several attributes with the same name wins, as in HTML. The pointer is valid
    // only until the token's attributes change.
    for (const Attribute& attribute : token.attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

// Google Docs wraps every copy in <b style="font-weight:normal" id="docs-internal-guid-...">; with the
// style gone, the id is what tells the wrapper from real bold.
bool isDocsWrapper(const Token& token)
{
    const Attribute* id = findAttribute(token, u"id");
    return token.name == u"b" && id && id->raw.startsWith(u"docs-internal-guid");
}

// Past this depth elements are no longer tracked: they still end blocks, but neither their end
// tags nor data-script-type are followed. Real clipboard HTML nests a few dozen levels at most.
constexpr std::size_t MAX_OPEN_ELEMENTS = 512;

// Builds blocks from tags and text given in document order, with finish() as the last call.
// Characters gather in m_run, runs and nodes in m_current, finished blocks in m_blocks. An element
// with a script type is a container: text inside it takes the type of the innermost one, and text
// outside any container goes into a plain paragraph. Formatting tags are kept off the element
// stack.
class BlockBuilder {
public:
    void startTag(const Token& token)
    {
        m_afterPreStart = false;
        const QString& name = token.name;
        if (name == u"br")
            return lineBreak();
        // The Docs wrapper is still pushed, as an entry that does not count, so that its </b>
        // removes that entry and not one of a real <b>.
        if (const int f = formattingIndex(name); f >= 0)
            return openFormatting(f, !isDocsWrapper(token));
        if (isVoidElement(name)) {
            if (name == u"hr")
                endBlock();
            return;
        }
        if (isRawTextElement(name))
            return; // the tokenizer hands over its content as raw text, which we skip
        // Runs while the block of the row is still open; neither cell element is block level, so
        // the lines below do not end it.
        if (name == u"td" || name == u"th")
            cellSeparator();
        // An open <p> is closed together with everything inside it, which must happen before the
        // new element is pushed. Bold and the like carry over, since formatting is not on this
        // stack.
        if (closesParagraph(name) && m_openCounts.value(QStringLiteral("p")) > 0)
            closeElement(QStringLiteral("p"));
        const std::optional<QString> scriptType = scriptTypeOf(token);
        // A script type makes a block of any element, even a span.
        const bool block = scriptType.has_value() || isBlockLevel(name);
        if (block)
            endBlock();
        if (m_stack.size() >= MAX_OPEN_ELEMENTS)
            return;
        OpenElement element;
        element.name = name;
        element.block = block;
        element.pre = name == u"pre" || name == u"listing";
        if (scriptType) {
            element.container = true;
            element.scriptType = *scriptType;
            // The index the element is about to get, so the push_back below must follow with
            // nothing pushed in between.
            m_containers.push_back(m_stack.size());
        }
        if (element.pre) {
            ++m_preDepth;
            m_afterPreStart = true;
        }
        ++m_openCounts[name];
        m_stack.push_back(std::move(element));
    }

    void endTag(const QString& name)
    {
        m_afterPreStart = false;
        if (name == u"br")
            return lineBreak(); // browsers read </br> as <br>
        if (const int f = formattingIndex(name); f >= 0)
            return closeFormatting(f);
        // closeElement pops until it meets the name, so it may only be called when one is open;
        // otherwise it would empty the stack and read past it. A stray inline end tag such as
        // </span> is ignored.
        if (m_openCounts.value(name) > 0)
            return closeElement(name);
        if (isBlockLevel(name))
            endBlock(); // a stray </p> or </div> still separates what comes before and after
    }

    void text(QStringView raw)
    {
        const QString decoded = decodeReferences(raw);
        qsizetype i = 0;
        // Drops one line feed directly after <pre>, which browsers do not show. Any tag in between
        // clears the flag, and so does this first text.
        if (std::exchange(m_afterPreStart, false) && m_preDepth > 0)
            i = skipLeadingNewline(decoded);
        for (; i < decoded.size(); ++i) {
            const QChar c = decoded[i];
            if (isReservedChar(c))
                continue;
            // Separators and tabs are handled before the <pre> branch, so they give the same nodes
            // inside and outside preformatted text.
            if (isLineSeparator(c) || isParagraphSeparator(c))
                lineBreak();
            else if (c == u'\t')
                appendTab();
            else if (m_preDepth > 0)
                preformattedChar(c, i > 0 && decoded[i - 1] == u'\r');
            else if (isCollapsibleSpace(c))
                collapsibleSpace();
            else
                appendChar(c, currentFormat());
        }
    }

    std::vector<Block> finish()
    {
        // The last block must be ended while its container is still on the stack, because endBlock
        // marks that container. Popping the rest then adds an empty block for each container that
        // produced nothing. The result is moved out, so the builder is spent afterwards.
        endBlock();
        while (!m_stack.empty())
            popTop();
        return std::move(m_blocks);
    }

private:
    // A container is also marked as a block, so closing it ends the open block before its script
    // type leaves the stack.
    struct OpenElement {
        QString name;
        QString scriptType; // containers only
        bool container = false;
        bool block = false;
        bool pre = false;
        bool emitted = false; // containers: a block of this element has been produced
    };

    static qsizetype skipLeadingNewline(const QString& text)
    {
        if (text.startsWith(u"\r\n"))
            return 2;
        return text.startsWith(u'\n') || text.startsWith(u'\r') ? 1 : 0;
    }

    int currentFormat() const
    {
        return (m_formatCounts[0] > 0 ? FormatBold : 0) | (m_formatCounts[1] > 0 ? FormatItalic : 0)
            | (m_formatCounts[2] > 0 ? FormatUnderline : 0);
    }

    // Formatting is counted, not nested: misnested <b><i></b></i> and formatting left open across
    // blocks read as a browser shows them.
    void openFormatting(int index, bool counts)
    {
        m_formatStacks[std::size_t(index)].push_back(counts);
        if (counts)
            ++m_formatCounts[FORMATTING_COUNTER[std::size_t(index)]];
    }

    // Pops only the stack of its own tag: in "<b><i>x</b>y</i>" x is bold and italic, y still
    // italic. An end tag with nothing open is ignored, and only entries that were counted are
    // taken off, so a count cannot go below zero.
    void closeFormatting(int index)
    {
        std::vector<bool>& stack = m_formatStacks[std::size_t(index)];
        if (stack.empty())
            return;
        if (stack.back())
            --m_formatCounts[FORMATTING_COUNTER[std::size_t(index)]];
        stack.pop_back();
    }

    static std::optional<QString> scriptTypeOf(const Token& token)
    {
        // No attribute means the element is no container; one without a value, or with an empty
        // value, means "action".
        const Attribute* attribute = findAttribute(token, PasteConverter::SCRIPT_TYPE_ATTRIBUTE);
        if (!attribute)
            return std::nullopt;
        const QString value = attribute->hasValue ? decodeReferences(attribute->raw) : QString();
        return value.isEmpty() ? QStringLiteral("action") : value;
    }

    // Pops up to and including the innermost open element of this name (one is open).
    void closeElement(const QString& name)
    {
        bool blockEnded = false;
        for (;;) {
            const bool match = m_stack.back().name == name;
            // endBlock must run before the pop, as it looks up the container through the stack.
            // Once is enough, because popping opens no new block. In "<div><span>a</div>" the span
            // is popped first, then the block ends at the div.
            if (m_stack.back().block && !blockEnded) {
                endBlock();
                blockEnded = true;
            }
            popTop();
            if (match)
                return;
        }
    }

    void popTop()
    {
        OpenElement element = std::move(m_stack.back());
        m_stack.pop_back();
        if (--m_openCounts[element.name] == 0)
            m_openCounts.remove(element.name);
        if (element.pre)
            --m_preDepth;
        if (!element.container)
            return;
        m_containers.pop_back();
        // An empty <p></p> still gives an empty block, so blank lines survive the paste.
        if (!element.emitted) {
            Block empty = Block::makeElement(element.scriptType);
            empty.direction = std::nullopt;
            m_blocks.push_back(std::move(empty));
        }
        // The outer container counts as having produced a block as soon as an inner one is closed.
        // An empty <p> inside an empty typed div therefore gives one block, not two.
        if (!m_containers.empty())
            m_stack[m_containers.back()].emitted = true;
    }

    void ensureBlock()
    {
        // Blocks are opened only when there is something to put in them, so the white space
        // between tags creates none. The direction is cleared because none is read from the HTML.
        if (m_open)
            return;
        m_current = m_containers.empty() ? Block::makeParagraph()
                                         : Block::makeElement(m_stack[m_containers.back()].scriptType);
        m_current.direction = std::nullopt;
        m_open = true;
    }

    static bool hasText(const Block& block)
    {
        // Anything but a line break counts, so a block with only a tab is kept.
        return std::any_of(block.children.begin(), block.children.end(), [](const InlineNode& node) {
            return node.kind != InlineNode::Kind::LineBreak;
        });
    }

    void endBlock()
    {
        // Reset even when no block is open: a space waiting at the end of one block must not
        // appear at the start of the next.
        m_pendingSpace = false;
        m_lineHasContent = false;
        if (!m_open)
            return;
        flushRun();
        m_open = false;
        std::vector<InlineNode>& children = m_current.children;
        // Removes a single break: "a<br><br>" keeps one, and <p><br></p> ends up as an empty
        // block.
        if (!children.empty() && children.back().kind == InlineNode::Kind::LineBreak)
            children.pop_back(); // a browser shows no empty line for a block's last <br>
        // Outside containers, a paragraph of nothing but line breaks is dropped. m_current may
        // keep its old content here, as ensureBlock assigns it anew.
        if (m_current.kind == Block::Kind::Paragraph && !hasText(m_current))
            return;
        normalizeRuns(children);
        // The container is the one the block was opened in, since starting or closing a container
        // ends the open block first.
        if (m_current.kind == Block::Kind::ScriptParagraph)
            m_stack[m_containers.back()].emitted = true;
        m_blocks.push_back(std::move(m_current));
        m_current = Block();
    }

    void flushRun()
    {
        if (m_run.isEmpty())
            return;
        m_current.children.push_back(InlineNode::makeText(m_run, m_runFormat));
        m_run.clear();
    }

    void appendChar(QChar c, int format)
    {
        ensureBlock();
        if (m_pendingSpace) {
            // Cleared before the call to itself, which would otherwise never return. The space
            // keeps the format it was met in: in "<b>a </b>b" it is bold and b is not.
            m_pendingSpace = false;
            appendChar(u' ', m_pendingSpaceFormat);
        }
        // A run has one format, so a change of format closes it.
        if (format != m_runFormat && !m_run.isEmpty())
            flushRun();
        m_runFormat = format;
        m_run.append(c);
        m_lineHasContent = true;
    }

    void appendNode(InlineNode node)
    {
        ensureBlock();
        // The run must be stored before the node, or text typed ahead of a tab or break would end
        // up after it. A waiting space is left alone here; the callers settle it first.
        flushRun();
        m_current.children.push_back(std::move(node));
    }

    void appendTab()
    {
        // Unlike before a line break, a space before a tab is kept.
        if (m_pendingSpace) {
            m_pendingSpace = false;
            appendChar(u' ', m_pendingSpaceFormat);
        }
        InlineNode tab = InlineNode::makeTab();
        tab.format = currentFormat();
        appendNode(std::move(tab));
        m_lineHasContent = true;
    }

    void lineBreak()
    {
        m_pendingSpace = false; // white space before a line break is not shown
        appendNode(InlineNode::makeLineBreak());
        // Makes collapsibleSpace ignore spaces at the start of the new line.
        m_lineHasContent = false;
    }

    void collapsibleSpace()
    {
        // White space is only noted here and written by the next character or tab, so "a \n b"
        // gives one space and white space at the end of a line or block gives none.
        if (!m_lineHasContent || m_pendingSpace)
            return;
        m_pendingSpace = true;
        m_pendingSpaceFormat = currentFormat();
    }

    void preformattedChar(QChar c, bool afterCarriageReturn)
    {
        // "\r\n" is one break: the carriage return makes it and the line feed after it is skipped.
        if (c == u'\r' || (c == u'\n' && !afterCarriageReturn))
            lineBreak();
        else if (c != u'\n')
            appendChar(c, currentFormat());
    }

    // Cells of a row share the row's block, so give them the separator a browser copies as text.
    void cellSeparator()
    {
        // No tab goes before the first content of a line, so a row's empty first cell leaves no
        // trace. After that each cell adds one, even an empty cell: a, empty, c gives a, two tabs,
        // c.
        if (!m_open || !m_lineHasContent)
            return;
        m_pendingSpace = false;
        appendTab();
    }

    std::vector<Block> m_blocks;
    Block m_current;
    // m_current has meaning only while this is set.
    bool m_open = false;
    // Text not yet in m_current.children, all of it in m_runFormat; flushRun moves it there.
    QString m_run;
    int m_runFormat = 0;
    bool m_pendingSpace = false;
    int m_pendingSpaceFormat = 0;
    // False at the start of a block and after a line break, where white space is not shown.
    bool m_lineHasContent = false;

    std::vector<OpenElement> m_stack;
    std::vector<std::size_t> m_containers; // indexes into m_stack, innermost last
    QHash<QString, int> m_openCounts;       // open elements per name, so stray end tags cost O(1)
    int m_preDepth = 0;
    bool m_afterPreStart = false;

    std::array<std::vector<bool>, 5> m_formatStacks; // per formatting tag: does it count
    std::array<int, 3> m_formatCounts = {0, 0, 0};   // bold, italic, underline
};

// ---------------------------------------------------------------------------------------------
// Plain text

std::vector<Block> plainTextLines(const QString& text, const Block& prototype)
{
    // Each line gives a block, also an empty one: "a\nb\n" gives three, the last empty, and an
    // empty text gives one. Spaces are kept as they are. The prototype should have no children, as
    // every line would repeat them.
    std::vector<Block> blocks;
    Block line = prototype;
    QString run;
    const auto flushRun = [&] {
        if (!run.isEmpty())
            line.children.push_back(InlineNode::makeText(run));
        run.clear();
    };
    const auto endLine = [&] {
        flushRun();
        normalizeRuns(line.children);
        blocks.push_back(std::move(line));
        // `line` has just been moved from, so it needs a fresh copy before it is used again.
        line = prototype;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // "\r\n" ends one line, not two, hence the skip of the line feed below.
            endLine();
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || isParagraphSeparator(c)) {
            endLine();
        } else if (c == u'\t' || isLineSeparator(c)) {
            // U+2028 stays inside the block as a line break, while U+2029 ends the block; in
            // pasted HTML both are line breaks.
            flushRun();
            line.children.push_back(c == u'\t' ? InlineNode::makeTab() : InlineNode::makeLineBreak());
        } else if (!isReservedChar(c)) {
            run.append(c);
        }
    }
    endLine();
    return blocks;
}

} // namespace

// Only tags are written anew. Text, scripts, comments and any clipboard header are copied exactly,
// and a tag cut off at the end is left out. `<P class=x>Hi</P>` comes back as a lower-case p
// without the class and with the script type "action".
QString PasteConverter::cleanHtml(const QString& html)
{
    QString out;
    out.reserve(html.size());
    HtmlTokenizer tokenizer(html);
    Token token;
    while (tokenizer.next(token)) {
        switch (token.type) {
        case Token::Type::StartTag:
            cleanTag(token);
            appendTag(out, token);
            break;
        case Token::Type::EndTag:
            appendTag(out, token);
            break;
        case Token::Type::Dropped:
            break;
        case Token::Type::Text:
        case Token::Type::RawText:
        case Token::Type::Markup:
            out += QStringView(html).mid(token.begin, token.end - token.begin);
            break;
        }
    }
    return out;
}

std::vector<Block> PasteConverter::htmlToBlocks(const QString& html)
{
    HtmlTokenizer tokenizer(html);
    BlockBuilder builder;
    Token token;
    while (tokenizer.next(token)) {
        switch (token.type) {
        case Token::Type::StartTag:
            // Has to run before startTag, which takes the type of a <p> from the attribute set
            // here.
            cleanTag(token);
            builder.startTag(token);
            break;
        case Token::Type::EndTag:
            builder.endTag(token.name);
            break;
        case Token::Type::Text:
            builder.text(QStringView(html).mid(token.begin, token.end - token.begin));
            break;
        case Token::Type::RawText:
        case Token::Type::Markup:
        case Token::Type::Dropped:
            break;
        }
    }
    // May be empty, for example when the input holds only white space and comments.
    return builder.finish();
}

std::vector<Block> PasteConverter::plainTextToBlocks(const QString& text, const QString& scriptType)
{
    Block prototype = Block::makeElement(scriptType);
    // With no block to take after, the direction is left unset.
    prototype.direction = std::nullopt;
    return plainTextLines(text, prototype);
}

std::vector<Block> PasteConverter::plainTextToBlocks(const QString& text, const Block& like)
{
    // Takes over the kind, script type and direction of `like`, not its text. A block of any other
    // kind gives "action" elements.
    Block prototype;
    if (like.kind == Block::Kind::Paragraph)
        prototype = Block::makeParagraph();
    else if (like.kind == Block::Kind::ScriptParagraph)
        prototype = Block::makeElement(like.scriptType);
    else
        prototype = Block::makeElement(QStringLiteral("action"));
    prototype.direction = like.direction;
    return plainTextLines(text, prototype);
}

} // namespace lumora
