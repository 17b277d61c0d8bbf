#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumora {

// A text as search compares it: lower-cased character by character, with the final sigma taken as the
// ordinary one (a word typed in lower case then finds its capitalised form). Lower-casing can lengthen a
// text ("İ" becomes "i" and a combining dot), so every unit remembers the original position it came
// from, and a match found in the folded text selects exactly the characters it covers in the original.
class FoldedText {
public:
    FoldedText() = default;
    explicit FoldedText(const QString& original);

    const QString& text() const { return m_folded; }
    // Where in the original the character begins that the folded unit at foldedPos came from
    // (0 <= foldedPos <= text().size(); the end maps to the end of the original).
    int originalStart(int foldedPos) const;
    // The original end of a stretch whose folded end is foldedEnd: a match that ends inside the folded
    // form of one character takes that whole character.
    int originalEnd(int foldedEnd) const;

private:
    QString m_folded;
    std::vector<int> m_origin; // empty while every character kept its length: positions are the same
    int m_originalSize = 0;
};

// The query or text folded as FoldedText does.
QString foldForSearch(const QString& text);

// An element of a script as search reads it: its kind ("heading" ... "transition", "outline", or the
// type a legacy paragraph carries) and the concatenation of every text value below it.
struct SearchElement {
    QString type;
    QString text;
};

// The elements of a stored editor document, walking its tree from the root depth first: every
// `script-paragraph`, legacy `paragraph` and `outline` node is one element, numbered in walking order.
// A text that is not a readable document has none.
std::vector<SearchElement> searchElements(const QString& documentJson);

// What search needs of a script: the element texts joined with line feeds, where each element starts
// and which ones are scene headings.
class ScriptText {
public:
    ScriptText() = default;
    explicit ScriptText(const std::vector<SearchElement>& elements);
    // Rebuilt from body() and layout(), as stored beside the derived text; nothing when they disagree.
    static std::optional<ScriptText> fromStored(const QString& body, const QString& layout);

    const QString& body() const { return m_body; }
    // The element lengths and heading marks in a compact ASCII form ("12h,40,0,33").
    QString layout() const;
    int elementCount() const { return int(m_starts.size()); }
    int elementStart(int index) const { return m_starts[std::size_t(index)]; }
    // The element holding a match at this position: the first whose start plus length reaches it.
    int elementAt(int position) const;
    // The text of the nearest heading at or before the element; empty when there is none.
    std::optional<QString> headingBefore(int element) const;

private:
    QString m_body;
    std::vector<int> m_starts;
    std::vector<int> m_lengths;
    std::vector<bool> m_heading;
};

} // namespace lumora
