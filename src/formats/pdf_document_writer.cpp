/*
 * Turns a page layout into the bytes of a PDF file. Pages are written first, and drawing their
 * text decides which fonts and glyphs the document needs; the fonts follow once that set is
 * complete, then the resources, page tree and catalog that refer to everything else. Object
 * numbers reserved at the start let pages point to objects written later. A font failure is noted
 * in a shared error string that write() checks after the pages, and exceptions are turned into the
 * same kind of error at the public entry.
 */
#include "formats/pdf_document_writer.h"

#include "formats/pdf_embedded_font.h"
#include "formats/pdf_font_program.h"
#include "formats/pdf_object_writer.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumora {

namespace {

constexpr int FACES = 4;
// Three typefaces of four faces each. One slot number indexes both the embedded fonts and the
// lookup caches, and also forms the font's resource name, such as /F6.
constexpr int FONT_SLOTS = 3 * FACES;
constexpr double UNDERLINE_DROP = 2;
constexpr double UNDERLINE_WIDTH = 0.5;
// Characters below this are looked up in a table, the rest in a hash: Latin, Greek and Cyrillic
// scripts stay in the table.
constexpr char32_t DIRECT_LOOKUP = 0x800;
constexpr char32_t REPLACEMENT = 0xFFFD;
// The cell of both script faces in thousandths of an em, which the Chinese face's glyphs are fitted to.
constexpr double SCRIPT_CELL = 1000 * PDF_GLYPH_ADVANCE / PDF_TEXT_SIZE;

// Typeface value 1 with face value 2 gives slot 6. This relies on both enums counting from 0, with
// at most three typefaces and four faces, or the arrays would be indexed out of range.
int slotOf(PdfTypeface typeface, PdfFace face)
{
    return int(typeface) * FACES + int(face);
}

PdfTypeface otherTypeface(PdfTypeface typeface)
{
    return typeface == PdfTypeface::ScriptMono ? PdfTypeface::CourierPrime : PdfTypeface::ScriptMono;
}

// A character as one font draws it.
struct Glyph {
    int font = -1; // slot in the document's fonts; -1 while not looked up
    unsigned code = 0;
    double advance = 0; // thousandths of an em
};

// An underline in PDF coordinates, in points, with y counted up from the bottom of the page.
struct Rule {
    double left;
    double right;
    double y;
};

// Unpaired surrogates become U+FFFD and control characters spaces: neither has a glyph to print.
template <typename Visit> void forEachCharacter(const QString& text, Visit&& visit)
{
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = chars[i].unicode();
        // A valid pair is visited once as a single character, and the extra step over its low half
        // keeps that from being visited again as an unpaired surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        } else if (c < 0x20 || c == 0x7F) {
            c = ' ';
        }
        visit(c);
    }
}

// A literal string's bytes: those that end it, escape or would be read as a line end are escaped.
void appendCode(std::string& out, unsigned code)
{
    // Each code is two bytes, high byte first, and each byte is escaped on its own: code 0x0128
    // has the low byte 0x28, which is "(", so it is written as 0x01 followed by "\(".
    for (const char byte : {char(code >> 8), char(code & 0xFF)}) {
        switch (byte) {
        case '(': case ')': case '\\': out.push_back('\\'); out.push_back(byte); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        default: out.push_back(byte);
        }
    }
}

// Builds one document and is then discarded: fonts, page ids and the first error gather in the
// members during write(), and nothing resets them.
class DocumentWriter {
public:
    explicit DocumentWriter(const PdfLayout& layout)
        : m_layout(layout)
    {
        m_catalog = m_out.reserve();
        m_pageTree = m_out.reserve();
        m_resources = m_out.reserve();
        m_info = m_out.reserve();
    }

    QByteArray write(QString& error)
    {
        if (m_layout.titlePage)
            writePage(*m_layout.titlePage);
        for (const PdfPage& page : m_layout.pages)
            writePage(page);
        // After a failed font lookup the remaining pages are still gone through, but their output
        // is dropped here. The order matters too: writeFonts() may only run once the last page has
        // placed its glyphs.
        if (!m_error.isEmpty() || !writeFonts()) {
            error = m_error;
            return {};
        }
        writeDocumentObjects();
        return m_out.finish(m_catalog, m_info);
    }

private:
    // The glyphs already found for one typeface and face as the text asks for them, whichever font
    // finally supplied each.
    struct StyleLookup {
        std::vector<Glyph> direct; // sized on first use
        std::unordered_map<char32_t, Glyph> others;
    };

    const PdfFontProgram* program(PdfTypeface typeface, PdfFace face)
    {
        QString error;
        const PdfFontProgram* program = PdfFontProgram::get(typeface, face, error);
        // Only the first failure is kept, so a later one cannot hide the cause.
        if (!program && m_error.isEmpty())
            m_error = error;
        return program;
    }

    // A font enters the document with its first glyph, so a family only looked into is not embedded.
    Glyph place(PdfTypeface typeface, PdfFace face, const PdfFontProgram& program, char32_t character, unsigned glyph)
    {
        const int slot = slotOf(typeface, face);
        std::unique_ptr<PdfEmbeddedFont>& font = m_fonts[std::size_t(slot)];
        if (!font)
            font = std::make_unique<PdfEmbeddedFont>(program, m_out.reserve(),
                                                     typeface == PdfTypeface::CjkMono ? SCRIPT_CELL : 0);
        const unsigned code = font->code(character, glyph);
        // The slot belongs to the family that supplied the glyph, which may differ from the text's
        // own; drawText() switches fonts by it.
        return {slot, code, font->advance(code)};
    }

    // Tries the text's own family, then the other one, then the Chinese face, and last falls back
    // to the replacement glyph. An empty Glyph comes back only when a compiled-in face failed to
    // load, and program() has then recorded the error.
    Glyph find(PdfTypeface typeface, PdfFace face, char32_t character)
    {
        for (const PdfTypeface family : {typeface, otherTypeface(typeface)}) {
            const PdfFontProgram* candidate = program(family, face);
            if (!candidate)
                return {};
            if (const std::optional<unsigned> glyph = candidate->glyph(character))
                return place(family, face, *candidate, character, *glyph);
        }
        // Not having the Chinese faces installed is no error: their characters print as replacements.
        QString ignored;
        // Asked directly and not through program(), which would record the missing face in m_error
        // and fail the whole document.
        if (const PdfFontProgram* cjk = PdfFontProgram::get(PdfTypeface::CjkMono, face, ignored)) {
            if (const std::optional<unsigned> glyph = cjk->glyph(character))
                return place(PdfTypeface::CjkMono, face, *cjk, character, *glyph);
        }
        // The replacement character of the TrueType script face (its .notdef is blank), whose codes can
        // copy out as any character.
        const PdfFontProgram* missing = program(PdfTypeface::ScriptMono, face);
        if (!missing)
            return {};
        // The original character is passed along with the replacement glyph, so the font can map
        // the code back to what was typed. Glyph 0, the .notdef glyph, is the last resort.
        return place(PdfTypeface::ScriptMono, face, *missing, character, missing->glyph(REPLACEMENT).value_or(0));
    }

    const Glyph& glyph(PdfTypeface typeface, PdfFace face, char32_t character)
    {
        StyleLookup& lookup = m_lookups[std::size_t(slotOf(typeface, face))];
        if (lookup.direct.empty())
            lookup.direct.resize(DIRECT_LOOKUP);
        // A character new to the hash is inserted with font -1, the same "not looked up" mark that
        // fresh table entries carry, so one test covers both.
        Glyph& cached = character < DIRECT_LOOKUP ? lookup.direct[character] : lookup.others[character];
        if (cached.font < 0)
            cached = find(typeface, face, character);
        return cached;
    }

    void drawText(const PdfText& text, double pageHeight)
    {
        if (text.text.isEmpty())
            return;
        // Glyphs are collected and measured before anything is written, because centred and
        // right-aligned text needs its full width to find its left edge.
        m_glyphs.clear();
        double width = 0;
        forEachCharacter(text.text, [&](char32_t c) {
            const Glyph& g = glyph(m_layout.typeface, text.face, c);
            m_glyphs.push_back(g);
            width += g.advance;
        });
        if (!m_error.isEmpty())
            return;
        // Ten glyphs of 600 thousandths at size 12 come to 6000 * 12 / 1000 = 72 points; centred
        // on x 306, the text starts at 270.
        width *= text.size / 1000;
        double left = text.x;
        if (text.align == PdfAlign::Center)
            left -= width / 2;
        else if (text.align == PdfAlign::Right)
            left -= width;
        // The layout measures down from the top, PDF up from the bottom: a baseline at 72 on a
        // page 792 high becomes y 720.
        const double y = pageHeight - text.baseline;

        // Tm sets an absolute position, so a line does not depend on where the one before it
        // ended.
        m_content.append("1 0 0 1 ");
        appendPdfNumber(m_content, left);
        m_content.append(' ');
        appendPdfNumber(m_content, y);
        m_content.append(" Tm\n");
        m_run.clear();
        auto showRun = [this] {
            if (m_run.empty())
                return;
            m_content.append('(').append(m_run.data(), qsizetype(m_run.size())).append(")Tj\n");
            m_run.clear();
        };
        for (const Glyph& g : m_glyphs) {
            // Font and size stay set from line to line within a page, so Tf is written only on a
            // change. The pending run has to go out first, or its codes would be read in the new
            // font.
            if (g.font != m_currentFont || text.size != m_currentSize) {
                showRun();
                m_content.append("/F");
                appendPdfInteger(m_content, g.font);
                m_content.append(' ');
                appendPdfNumber(m_content, text.size);
                m_content.append(" Tf\n");
                m_currentFont = g.font;
                m_currentSize = text.size;
            }
            appendCode(m_run, g.code);
        }
        showRun();
        if (text.underline)
            m_rules.push_back({left, left + width, y - UNDERLINE_DROP});
    }

    void writePage(const PdfPage& page)
    {
        m_content.clear();
        m_rules.clear();
        // The text state does not carry from one content stream to the next.
        m_currentFont = -1;
        m_content.append("BT\n");
        for (const PdfText& text : page.lines)
            drawText(text, m_layout.pageHeight);
        if (page.pageNumber)
            drawText(*page.pageNumber, m_layout.pageHeight);
        m_content.append("ET\n");
        // Underlines wait until after ET because paths may not be drawn inside a text object. All
        // of a page's rules form one path, stroked by a single S.
        if (!m_rules.empty()) {
            appendPdfNumber(m_content, UNDERLINE_WIDTH);
            m_content.append(" w\n");
            for (const Rule& rule : m_rules) {
                appendPdfNumber(m_content, rule.left);
                m_content.append(' ');
                appendPdfNumber(m_content, rule.y);
                m_content.append(" m ");
                appendPdfNumber(m_content, rule.right);
                m_content.append(' ');
                appendPdfNumber(m_content, rule.y);
                m_content.append(" l\n");
            }
            m_content.append("S\n");
        }
        const int contents = m_out.reserve();
        m_out.writeStream(contents, {}, m_content);

        QByteArray object = "<< /Type /Page /Parent ";
        appendPdfReference(object, m_pageTree);
        object.append(" /MediaBox [0 0 ");
        appendPdfNumber(object, m_layout.pageWidth);
        object.append(' ');
        appendPdfNumber(object, m_layout.pageHeight);
        object.append("] /Resources ");
        appendPdfReference(object, m_resources);
        object.append(" /Contents ");
        appendPdfReference(object, contents);
        object.append(" >>");
        const int id = m_out.reserve();
        m_out.writeObject(id, object);
        // Ids are stored in writing order, which becomes the page order in /Kids.
        m_pageIds.push_back(id);
    }

    bool writeFonts()
    {
        for (const std::unique_ptr<PdfEmbeddedFont>& font : m_fonts) {
            // A slot without a font was never drawn from and is skipped.
            if (font && !font->write(m_out, m_error))
                return false;
        }
        return true;
    }

    // Fills the object numbers reserved in the constructor. It must come after the pages and
    // fonts, since it lists the ids of both.
    void writeDocumentObjects()
    {
        QByteArray resources = "<< /Font <<";
        // One resource dictionary serves all pages, and its names must match those drawText()
        // wrote before Tf: both are "/F" plus the slot.
        for (int slot = 0; slot < FONT_SLOTS; ++slot) {
            if (!m_fonts[std::size_t(slot)])
                continue;
            resources.append(" /F");
            appendPdfInteger(resources, slot);
            resources.append(' ');
            appendPdfReference(resources, m_fonts[std::size_t(slot)]->objectId());
        }
        resources.append(" >> >>");
        m_out.writeObject(m_resources, resources);

        QByteArray tree = "<< /Type /Pages /Kids [";
        for (const int id : m_pageIds) {
            appendPdfReference(tree, id);
            tree.append(' ');
        }
        tree.append("] /Count ");
        appendPdfInteger(tree, qsizetype(m_pageIds.size()));
        tree.append(" >>");
        m_out.writeObject(m_pageTree, tree);

        QByteArray catalog = "<< /Type /Catalog /Pages ";
        appendPdfReference(catalog, m_pageTree);
        catalog.append(" >>");
        m_out.writeObject(m_catalog, catalog);
        m_out.writeObject(m_info, "<< /Creator (Lumora) /Producer (Lumora) >>");
    }

    // Held by reference, so the layout must outlive the writer.
    const PdfLayout& m_layout;
    PdfObjectWriter m_out;
    int m_catalog = 0;
    int m_pageTree = 0;
    int m_resources = 0;
    int m_info = 0;
    std::vector<int> m_pageIds;
    std::array<std::unique_ptr<PdfEmbeddedFont>, FONT_SLOTS> m_fonts;
    std::array<StyleLookup, FONT_SLOTS> m_lookups;
    QString m_error;

    // The page being written.
    QByteArray m_content;
    // These buffers are cleared and refilled for each page or text rather than created anew.
    std::vector<Rule> m_rules;
    std::vector<Glyph> m_glyphs;
    std::string m_run; // the codes of the glyphs shown in one font
    int m_currentFont = -1;
    double m_currentSize = 0;
};

} // namespace

QByteArray PdfDocumentWriter::write(const PdfLayout& layout, QString& error)
{
    try {
        return DocumentWriter(layout).write(error);
    } catch (const std::exception& e) {
        // Whatever was built before the exception is lost with the writer; the caller gets empty
        // bytes and the message.
        error = QStringLiteral("Could not write the PDF: ") + QString::fromUtf8(e.what());
        return {};
    }
}

} // namespace lumora
