#include "formats/pdf_embedded_font.h"

#include "editor/print_cells.h"
#include "formats/pdf_font_program.h"
#include "formats/pdf_object_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora {

namespace {

constexpr unsigned MAX_CODE = 0xFFFF;
// PDF font descriptor flags.
constexpr int FIXED_PITCH = 1;
constexpr int NONSYMBOLIC = 32;
constexpr int ITALIC = 64;
// A ToUnicode map may hold at most 100 entries per block.
constexpr int BFCHAR_BLOCK = 100;

void appendHex(QByteArray& out, unsigned value, int digits)
{
    static const char HEX[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(HEX[(value >> shift) & 0xF]);
}

// The character in UTF-16BE, as a ToUnicode map states it.
void appendUtf16Hex(QByteArray& out, char32_t character)
{
    if (character < 0x10000) {
        appendHex(out, unsigned(character), 4);
        return;
    }
    const unsigned offset = unsigned(character) - 0x10000;
    appendHex(out, 0xD800 + (offset >> 10), 4);
    appendHex(out, 0xDC00 + (offset & 0x3FF), 4);
}

} // namespace

PdfEmbeddedFont::PdfEmbeddedFont(const PdfFontProgram& program, int objectId, double cellAdvance)
    : m_program(program)
    , m_objectId(objectId)
    , m_cellAdvance(cellAdvance)
    , m_codes(1) // code 0 stays the missing glyph's own
    , m_used(1, false)
{
}

unsigned PdfEmbeddedFont::code(char32_t character, unsigned glyph)
{
    unsigned code = 0;
    if (m_program.isCff()) {
        code = glyph;
    } else {
        const auto [it, added] = m_codeOfCharacter.try_emplace(character, unsigned(m_codes.size()));
        code = it->second;
        if (added && code > MAX_CODE) {
            // Only a text of more than 65,535 different characters gets here; they print as the missing glyph.
            m_codeOfCharacter.erase(it);
            return 0;
        }
    }
    if (code >= m_codes.size()) {
        m_codes.resize(code + 1);
        m_used.resize(code + 1, false);
    }
    // A CFF glyph reached from several characters copies out as the first of them.
    if (!m_used[code]) {
        m_used[code] = true;
        const double advance = m_cellAdvance > 0 ? m_cellAdvance * printCells(character) : m_program.advance(glyph);
        m_codes[code] = Code{glyph, character, advance};
    }
    return code;
}

QByteArray PdfEmbeddedFont::subsetTag(const std::vector<unsigned>& glyphs) const
{
    // Six capitals that change with the glyphs in the subset, so that two subsets of one face never
    // share a name (which viewers take to mean the same font).
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](std::uint32_t value) {
        hash ^= value;
        hash *= 16777619u;
    };
    for (const char c : m_program.postScriptName())
        mix(std::uint8_t(c));
    for (const unsigned glyph : glyphs)
        mix(glyph);
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag.append(char('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

QByteArray PdfEmbeddedFont::widths() const
{
    // The default width is the first glyph's, rounded: poppler reads /DW only as an integer. Only the
    // glyphs that differ from it are listed, as runs of codes of one width ("first last width"), which
    // for a monospaced face with whole widths is none at all.
    double common = -1;
    for (unsigned code = 0; code < m_codes.size() && common < 0; ++code) {
        if (m_used[code])
            common = double(std::llround(m_codes[code].advance));
    }
    QByteArray w = " /DW ";
    appendPdfNumber(w, std::max(common, 0.0));
    w.append(" /W [");
    unsigned runStart = 0;
    double runWidth = -1;
    auto closeRun = [&](unsigned end) {
        if (runWidth < 0)
            return;
        appendPdfInteger(w, runStart);
        w.append(' ');
        appendPdfInteger(w, end);
        w.append(' ');
        appendPdfNumber(w, runWidth);
        w.append(' ');
        runWidth = -1;
    };
    for (unsigned code = 0; code < m_codes.size(); ++code) {
        const double advance = m_used[code] ? m_codes[code].advance : -1;
        if (advance == runWidth)
            continue;
        closeRun(code - 1);
        if (advance >= 0 && advance != common) {
            runStart = code;
            runWidth = advance;
        }
    }
    closeRun(unsigned(m_codes.size()) - 1);
    w.append("]");
    return w;
}

QByteArray PdfEmbeddedFont::toUnicode() const
{
    std::vector<unsigned> codes;
    for (unsigned code = 0; code < m_codes.size(); ++code) {
        if (m_used[code])
            codes.push_back(code);
    }
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t start = 0; start < codes.size(); start += BFCHAR_BLOCK) {
        const std::size_t end = std::min(codes.size(), start + BFCHAR_BLOCK);
        appendPdfInteger(map, qsizetype(end - start));
        map.append(" beginbfchar\n");
        for (std::size_t i = start; i < end; ++i) {
            map.append('<');
            appendHex(map, codes[i], 4);
            map.append("> <");
            appendUtf16Hex(map, m_codes[codes[i]].character);
            map.append(">\n");
        }
        map.append("endbfchar\n");
    }
    map.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return map;
}

QByteArray PdfEmbeddedFont::descriptor(const QByteArray& fontName, int fileId) const
{
    QByteArray d = "<< /Type /FontDescriptor /FontName /" + fontName + " /Flags ";
    appendPdfInteger(d, FIXED_PITCH | NONSYMBOLIC | (m_program.isItalic() ? ITALIC : 0));
    d.append(" /FontBBox [");
    for (const double edge : m_program.boundingBox()) {
        appendPdfNumber(d, edge);
        d.append(' ');
    }
    d.append("] /ItalicAngle ");
    appendPdfNumber(d, m_program.italicAngle());
    d.append(" /Ascent ");
    appendPdfNumber(d, m_program.ascent());
    d.append(" /Descent ");
    appendPdfNumber(d, m_program.descent());
    d.append(" /CapHeight ");
    appendPdfNumber(d, m_program.capHeight());
    // No reader draws with StemV any more, but the descriptor must have one.
    d.append(" /StemV 80 ");
    d.append(m_program.isCff() ? "/FontFile3 " : "/FontFile2 ");
    appendPdfReference(d, fileId);
    d.append(" >>");
    return d;
}

bool PdfEmbeddedFont::write(PdfObjectWriter& writer, QString& error) const
{
    std::vector<unsigned> glyphs{0};
    for (unsigned code = 1; code < m_codes.size(); ++code) {
        if (m_used[code])
            glyphs.push_back(m_codes[code].glyph);
    }
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    std::vector<unsigned> newGlyphs;
    const QByteArray file = m_program.subset(glyphs, newGlyphs);
    if (file.isEmpty()) {
        error = QStringLiteral("Could not build the subset of the font ") + QString::fromLatin1(m_program.postScriptName());
        return false;
    }

    const QByteArray fontName = subsetTag(glyphs) + '+' + m_program.postScriptName();
    const int cidFont = writer.reserve();
    const int descriptorId = writer.reserve();
    const int fileId = writer.reserve();
    const int unicodeId = writer.reserve();

    QByteArray type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /" + fontName
                       + " /Encoding /Identity-H /DescendantFonts [";
    appendPdfReference(type0, cidFont);
    type0.append("] /ToUnicode ");
    appendPdfReference(type0, unicodeId);
    type0.append(" >>");
    writer.writeObject(m_objectId, type0);

    QByteArray cid = "<< /Type /Font /Subtype ";
    cid.append(m_program.isCff() ? "/CIDFontType0" : "/CIDFontType2");
    cid.append(" /BaseFont /" + fontName
               + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
    appendPdfReference(cid, descriptorId);
    cid.append(widths());
    if (!m_program.isCff()) {
        // Codes run in the order characters were first drawn; this map takes each to its glyph in the subset.
        QByteArray map(qsizetype(m_codes.size()) * 2, '\0');
        for (unsigned code = 0; code < m_codes.size(); ++code) {
            const auto at = std::lower_bound(glyphs.begin(), glyphs.end(), m_codes[code].glyph);
            const unsigned glyph = newGlyphs[std::size_t(at - glyphs.begin())];
            map[2 * code] = char(glyph >> 8);
            map[2 * code + 1] = char(glyph & 0xFF);
        }
        const int mapId = writer.reserve();
        cid.append(" /CIDToGIDMap ");
        appendPdfReference(cid, mapId);
        writer.writeStream(mapId, {}, map);
    }
    cid.append(" >>");
    writer.writeObject(cidFont, cid);
    writer.writeObject(descriptorId, descriptor(fontName, fileId));

    QByteArray fileEntries;
    if (m_program.isCff()) {
        fileEntries = " /Subtype /OpenType";
    } else {
        fileEntries = " /Length1 ";
        appendPdfInteger(fileEntries, file.size());
    }
    writer.writeStream(fileId, fileEntries, file);
    writer.writeStream(unicodeId, {}, toUnicode());
    return true;
}

} // namespace lumora
