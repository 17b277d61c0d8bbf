#include "storage/version_service.h"

#include <QStringView>

#include <optional>

namespace lumora {

namespace {

// Counts the words of a stored document in one pass over its JSON text, building nothing: the tracker
// asks after every content save, and a feature-length script is megabytes of JSON that a parsed tree
// took tens of milliseconds of the interface thread to build. The text is still checked for
// well-formed JSON, so a text that does not parse counts 0.
class WordScanner {
public:
    WordScanner(const QChar* begin, const QChar* end) : m_p(begin), m_end(end) {}

    std::optional<int> run()
    {
        skipSpace();
        if (!topLevel())
            return std::nullopt;
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
        if (!m_sawSolid)
            return 0;
        return m_words - m_leadingDropped - m_trailingBlank;
    }

private:
    enum class Kind { Other, Node, Children };

    // Words are split at ASCII white space only; the whole text is first trimmed of Unicode white
    // space at both ends, so words made only of such characters vanish there (and only there).
    static bool isSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == u' ' || *m_p == u'\t' || *m_p == u'\n' || *m_p == u'\r'))
            ++m_p;
    }

    bool take(char16_t c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // The top level is an object whose "root" member, when it is an object, is the first node.
    bool topLevel()
    {
        if (m_p == m_end || *m_p != u'{')
            return false;
        return object([](QStringView key) { return key == u"root" ? Kind::Node : Kind::Other; }, false);
    }

    // memberKind tells what a member's value is, by its key; counting is for the "text" of a node.
    template <typename MemberKind>
    bool object(MemberKind memberKind, bool isNode)
    {
        ++m_p; // '{'
        skipSpace();
        if (take(u'}'))
            return true;
        while (true) {
            skipSpace();
            QStringView key;
            if (!keyString(&key))
                return false;
            skipSpace();
            if (!take(u':'))
                return false;
            skipSpace();
            const bool textOfNode = isNode && key == u"text";
            if (!value(memberKind(key), textOfNode))
                return false;
            skipSpace();
            if (take(u'}'))
                return true;
            if (!take(u','))
                return false;
        }
    }

    bool array(Kind elements)
    {
        ++m_p; // '['
        skipSpace();
        if (take(u']'))
            return true;
        while (true) {
            skipSpace();
            if (!value(elements, false))
                return false;
            skipSpace();
            if (take(u']'))
                return true;
            if (!take(u','))
                return false;
        }
    }

    // kind: what an object or array here is; countText: a string here is a node's text.
    bool value(Kind kind, bool countText)
    {
        if (m_p == m_end)
            return false;
        switch (m_p->unicode()) {
        case u'{':
            if (kind == Kind::Node)
                return object([](QStringView key) { return key == u"children" ? Kind::Children : Kind::Other; }, true);
            return object([](QStringView) { return Kind::Other; }, false);
        case u'[':
            // The objects in a node's children are nodes; any other array holds none.
            return array(kind == Kind::Children ? Kind::Node : Kind::Other);
        case u'"':
            return string(countText);
        case u't':
            return literal(u"true");
        case u'f':
            return literal(u"false");
        case u'n':
            return literal(u"null");
        default:
            return number();
        }
    }

    bool literal(QStringView word)
    {
        if (m_end - m_p < word.size() || QStringView(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    bool digits()
    {
        const QChar* start = m_p;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        return m_p != start;
    }

    bool number()
    {
        take(u'-');
        if (take(u'0')) {
            // no leading zeros
        } else if (!digits()) {
            return false;
        }
        if (take(u'.') && !digits())
            return false;
        if (m_p != m_end && (*m_p == u'e' || *m_p == u'E')) {
            ++m_p;
            if (!take(u'+'))
                take(u'-');
            if (!digits())
                return false;
        }
        return true;
    }

    void countUnit(char16_t c)
    {
        if (isSpace(c)) {
            m_inWord = false;
            return;
        }
        const bool solid = !QChar::isSpace(c);
        if (solid && !m_sawSolid) {
            m_sawSolid = true;
            m_leadingDropped = m_words - (m_inWord ? 1 : 0);
        }
        if (!m_inWord) {
            m_inWord = true;
            ++m_words;
            ++m_trailingBlank;
        }
        if (solid)
            m_trailingBlank = 0;
    }

    static int hexValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    // A member name as it reads once unescaped: the text itself when it holds no escape (always, for
    // the names a document has), else a decoded copy.
    bool keyString(QStringView* key)
    {
        if (m_p == m_end || *m_p != u'"')
            return false;
        const QChar* start = m_p + 1;
        const QChar* q = start;
        while (q != m_end && *q != u'"' && *q != u'\\' && q->unicode() >= 0x20)
            ++q;
        if (q != m_end && *q == u'"') {
            *key = QStringView(start, q - start);
            m_p = q + 1;
            return true;
        }
        m_key.clear();
        if (!string(false, &m_key))
            return false;
        *key = m_key;
        return true;
    }

    // A string from its opening quote; its units go into the count when count, into *out when given.
    bool string(bool count, QString* out = nullptr)
    {
        if (!take(u'"'))
            return false;
        // Texts are counted apart: the end of one never joins the start of the next.
        m_inWord = false;
        while (m_p != m_end) {
            const char16_t c = m_p->unicode();
            ++m_p;
            if (c == u'"') {
                m_inWord = false;
                return true;
            }
            if (c < 0x20)
                return false;
            char16_t unit = c;
            if (c == u'\\') {
                if (m_p == m_end)
                    return false;
                const char16_t e = m_p->unicode();
                ++m_p;
                switch (e) {
                case u'"': case u'\\': case u'/': unit = e; break;
                case u'b': unit = 0x08; break;
                case u'f': unit = 0x0C; break;
                case u'n': unit = 0x0A; break;
                case u'r': unit = 0x0D; break;
                case u't': unit = 0x09; break;
                case u'u': {
                    if (m_end - m_p < 4)
                        return false;
                    int v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hexValue(m_p[i]);
                        if (h < 0)
                            return false;
                        v = v * 16 + h;
                    }
                    m_p += 4;
                    unit = char16_t(v);
                    break;
                }
                default:
                    return false;
                }
            }
            if (out)
                out->append(QChar(unit));
            if (count)
                countUnit(unit);
        }
        return false;
    }

    const QChar* m_p;
    const QChar* m_end;
    int m_words = 0;
    bool m_inWord = false;
    bool m_sawSolid = false;   // a character that trimming keeps
    int m_leadingDropped = 0;  // words before the first such character, trimmed away
    int m_trailingBlank = 0;   // words since the last such character, trimmed away unless one follows
    QString m_key;
};

} // namespace

int countDocumentWords(const QString& documentJson)
{
    const QChar* begin = documentJson.constData();
    return WordScanner(begin, begin + documentJson.size()).run().value_or(0);
}

} // namespace lumora
