#pragma once

#include <QByteArray>
#include <QString>

#include <unordered_map>
#include <vector>

namespace lumora {

class PdfFontProgram;
class PdfObjectWriter;

// One face as one document uses it: a Type0 font with two-byte codes (Identity-H) whose descendant CID
// font holds only the glyphs the document drew, and a ToUnicode map that gives every code back its
// character, so text copied out of the PDF is the text typed. Codes are handed out while the pages
// are written; the font objects follow once every page is done.
class PdfEmbeddedFont {
public:
    // `program` is never null and outlives this. `objectId` is the Type0 font's object number. A
    // `cellAdvance` above 0 (thousandths of an em) sets every glyph's advance to the cells its character
    // takes in a monospaced script (print_cells.h) instead of the glyph's own: the fallback face of wide
    // characters then keeps the script's columns, its glyphs drawn at the left of their cells.
    PdfEmbeddedFont(const PdfFontProgram& program, int objectId, double cellAdvance = 0);

    const PdfFontProgram& program() const { return m_program; }
    int objectId() const { return m_objectId; }

    // The code that draws `glyph` of the program and copies out as `character`.
    unsigned code(char32_t character, unsigned glyph);
    // The advance of a code handed out by code(), in thousandths of an em, as the font's widths state it.
    double advance(unsigned code) const { return m_codes[code].advance; }

    // The font's objects: the Type0 font under objectId(), its CID font, descriptor, subset font file and
    // ToUnicode map. False when the subset could not be built; nothing is written then.
    bool write(PdfObjectWriter& writer, QString& error) const;

private:
    struct Code {
        unsigned glyph = 0;
        char32_t character = 0;
        double advance = 0;
    };

    QByteArray widths() const;
    QByteArray toUnicode() const;
    QByteArray subsetTag(const std::vector<unsigned>& glyphs) const;
    QByteArray descriptor(const QByteArray& fontName, int fileId) const;

    const PdfFontProgram& m_program;
    int m_objectId;
    double m_cellAdvance;
    // Indexed by code. TrueType faces take the next code for every new character, CFF faces use the glyph
    // number as the code (see PdfFontProgram::subset).
    std::vector<Code> m_codes;
    std::vector<bool> m_used;
    std::unordered_map<char32_t, unsigned> m_codeOfCharacter;
};

} // namespace lumora
