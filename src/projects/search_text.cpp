/*
 * Folds text for case-blind comparison and turns a stored JSON document into one flat body whose
 * positions can be traced back to an element and its heading. searchElements walks the parsed tree
 * into a list of elements, and ScriptText joins them while filling parallel arrays of starts,
 * lengths and heading marks. layout and fromStored carry those arrays to and from a string.
 * FoldedText stands apart from that chain: it maps positions in folded text back to the text it
 * was given.
 */
#include "projects/search_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lumora {

namespace {

constexpr char16_t kFinalSigma = u'\u03C2';
constexpr char16_t kSigma = u'\u03C3';

// Swaps one UTF-16 unit for another, so the length stays the same and the size comparison in the
// constructor reflects lower-casing alone.
void foldSigma(QString& text)
{
    text.replace(QChar(kFinalSigma), QChar(kSigma));
}

} // namespace

FoldedText::FoldedText(const QString& original) : m_folded(original.toLower()), m_originalSize(int(original.size()))
{
    foldSigma(m_folded);
    if (m_folded.size() == original.size())
        return; // no lower-case mapping shortens a character, so every one kept its length
    // Rare (a dotted capital I among others): fold again character by character, noting origins.
    m_folded.clear();
    m_origin.reserve(std::size_t(original.size()) + 8);
    for (int i = 0; i < original.size();) {
        // A surrogate pair is lowered as a whole, because neither half is a character by itself.
        const int width = original.at(i).isHighSurrogate() && i + 1 < original.size() && original.at(i + 1).isLowSurrogate() ? 2 : 1;
        QString lowered = original.mid(i, width).toLower();
        foldSigma(lowered);
        // When the width changed, all units of the lowered form point to the start of their
        // character: "İa" folds to three units with origins 0, 0, 1.
        for (int k = 0; k < lowered.size(); ++k)
            m_origin.push_back(lowered.size() == width ? i + k : i);
        m_folded += lowered;
        i += width;
    }
}

int FoldedText::originalStart(int foldedPos) const
{
    if (m_origin.empty())
        return foldedPos;
    if (foldedPos >= int(m_origin.size()))
        return m_originalSize;
    return m_origin[std::size_t(foldedPos)];
}

// Takes the origin of the last unit inside the match and moves on to the first unit with another
// origin. For "İa", a folded end of 1 gives 1, and a folded end of 3 runs out of units and gives
// the original size, 2.
int FoldedText::originalEnd(int foldedEnd) const
{
    if (m_origin.empty() || foldedEnd <= 0)
        return foldedEnd;
    const int last = m_origin[std::size_t(foldedEnd - 1)];
    for (std::size_t k = std::size_t(foldedEnd); k < m_origin.size(); ++k) {
        if (m_origin[k] != last)
            return m_origin[k];
    }
    return m_originalSize;
}

QString foldForSearch(const QString& text)
{
    return FoldedText(text).text();
}

namespace {

using Json = nlohmann::json;

// Collects from the descendants only, in document order; a text on the node itself is not taken.
// The is_string check has to come before get_ref, which throws on a value of another type.
void appendTexts(const Json& node, std::string& out)
{
    const auto children = node.find("children");
    if (children == node.end() || !children->is_array())
        return;
    for (const Json& child : *children) {
        if (!child.is_object())
            continue;
        const auto text = child.find("text");
        if (text != child.end() && text->is_string())
            out += text->get_ref<const std::string&>();
        appendTexts(child, out);
    }
}

void walk(const Json& node, std::vector<SearchElement>& out)
{
    if (!node.is_object())
        return;
    const auto type = node.find("type");
    if (type != node.end() && type->is_string()) {
        const std::string& kind = type->get_ref<const std::string&>();
        if (kind == "script-paragraph" || kind == "paragraph" || kind == "outline") {
            SearchElement element;
            if (kind == "outline") {
                element.type = QStringLiteral("outline");
            } else {
                const auto scriptType = node.find("scriptType");
                if (scriptType != node.end() && scriptType->is_string())
                    element.type = QString::fromStdString(scriptType->get_ref<const std::string&>());
            }
            std::string text;
            appendTexts(node, text);
            element.text = QString::fromStdString(text);
            out.push_back(std::move(element));
        }
    }
    // Recorded elements are descended into as well, so a paragraph nested in an outline becomes
    // its own element while its text is also part of the outline's.
    const auto children = node.find("children");
    if (children != node.end() && children->is_array()) {
        for (const Json& child : *children)
            walk(child, out);
    }
}

} // namespace

std::vector<SearchElement> searchElements(const QString& documentJson)
{
    // The false argument turns malformed JSON into a discarded value instead of an exception.
    const Json document = Json::parse(documentJson.toStdString(), nullptr, false);
    std::vector<SearchElement> elements;
    if (document.is_discarded() || !document.is_object())
        return elements;
    const auto root = document.find("root");
    if (root != document.end())
        walk(*root, elements);
    return elements;
}

// The three arrays stay parallel, one entry per element. A heading "INT" followed by "Hello" gives
// a body of 9 units, starts 0 and 4, lengths 3 and 5, and the layout "3h,5".
ScriptText::ScriptText(const std::vector<SearchElement>& elements)
{
    for (const SearchElement& element : elements) {
        if (!m_starts.empty())
            m_body += QLatin1Char('\n');
        m_starts.push_back(int(m_body.size()));
        m_lengths.push_back(int(element.text.size()));
        m_heading.push_back(element.type == QLatin1String("heading"));
        m_body += element.text;
    }
}

std::optional<ScriptText> ScriptText::fromStored(const QString& body, const QString& layout)
{
    ScriptText text;
    text.m_body = body;
    int at = 0;
    for (const QStringView part : QStringView(layout).split(u',', Qt::SkipEmptyParts)) {
        const bool heading = part.endsWith(u'h');
        bool ok = false;
        const int length = (heading ? part.chopped(1) : part).toInt(&ok);
        if (!ok || length < 0 || at + length > body.size())
            return std::nullopt;
        text.m_starts.push_back(at);
        text.m_lengths.push_back(length);
        text.m_heading.push_back(heading);
        at += length + 1;
    }
    // Each element moves at past its separator, so after the last one it stands one beyond the
    // end: "3h,5" leaves 10 for a body of 9. A layout without elements fits only an empty body.
    if ((text.m_starts.empty() && !body.isEmpty()) || (!text.m_starts.empty() && at - 1 != body.size()))
        return std::nullopt;
    return text;
}

QString ScriptText::layout() const
{
    QString out;
    for (std::size_t i = 0; i < m_starts.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QString::number(m_lengths[i]);
        if (m_heading[i])
            out += QLatin1Char('h');
    }
    return out;
}

// A separator counts for the element before it: with starts 0, 4 and lengths 3, 5, position 3
// gives element 0 and position 4 gives element 1. A position past the end gives the last element;
// with no elements the result is -1, for which headingBefore finds nothing.
int ScriptText::elementAt(int position) const
{
    // Starts and ends grow together, so the first element reaching the position is found by bisection.
    int lo = 0, hi = int(m_starts.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_starts[std::size_t(mid)] + m_lengths[std::size_t(mid)] >= position)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::min(lo, int(m_starts.size()) - 1);
}

std::optional<QString> ScriptText::headingBefore(int element) const
{
    for (int i = element; i >= 0; --i) {
        if (m_heading[std::size_t(i)])
            return m_body.mid(m_starts[std::size_t(i)], m_lengths[std::size_t(i)]);
    }
    return std::nullopt;
}

} // namespace lumora
