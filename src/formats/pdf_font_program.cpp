#include "formats/pdf_font_program.h"

#include <QFile>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <memory>
#include <mutex>

namespace lumora {

namespace {

constexpr int FACE_COUNT = 4;
constexpr int TYPEFACE_COUNT = 3;
// Debian's fonts-noto-cjk collections; the face at this index is Noto Sans Mono CJK SC, whose Han
// characters take the simplified-Chinese forms and two columns of a monospaced line.
const QString CJK_REGULAR = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
const QString CJK_BOLD = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc");
constexpr unsigned CJK_MONO_SC_INDEX = 7;

int slotOf(PdfTypeface typeface, PdfFace face)
{
    return int(typeface) * FACE_COUNT + int(face);
}

int readInt16(const char* data)
{
    return int(std::int16_t(std::uint16_t(std::uint8_t(data[0])) << 8 | std::uint8_t(data[1])));
}

// Tables that only shaping reads; the PDF places glyphs itself.
constexpr hb_tag_t SHAPING_TABLES[] = {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                                       HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('k', 'e', 'r', 'n'),
                                       HB_TAG('S', 'T', 'A', 'T'), HB_TAG('g', 'a', 's', 'p')};

const char* const FACE_NAMES[FACE_COUNT] = {"Regular", "Bold", "Italic", "BoldItalic"};

QByteArray familyName(PdfTypeface typeface)
{
    switch (typeface) {
    case PdfTypeface::ScriptMono:
        return QByteArrayLiteral("JetBrainsMono");
    case PdfTypeface::CourierPrime:
        return QByteArrayLiteral("CourierPrime");
    case PdfTypeface::CjkMono:
        break;
    }
    return QByteArrayLiteral("NotoSansMonoCJKsc");
}

bool isBold(PdfFace face)
{
    return face == PdfFace::Bold || face == PdfFace::BoldItalic;
}

} // namespace

QString PdfFontProgram::resourcePath(PdfTypeface typeface, PdfFace face)
{
    // The collection has no italics: slanted Han characters are not how Chinese is set.
    if (typeface == PdfTypeface::CjkMono)
        return isBold(face) ? CJK_BOLD : CJK_REGULAR;
    // As src/CMakeLists.txt names them. The editor's ScriptFonts registers the same JetBrains Mono files
    // with the GUI font database, which the PDF has no use for.
    const QString name = QString::fromLatin1(familyName(typeface) + '-' + FACE_NAMES[int(face)]);
    return QStringLiteral(":/fonts/%1%2").arg(name, typeface == PdfTypeface::ScriptMono ? QLatin1String(".ttf")
                                                                                        : QLatin1String(".otf"));
}

const PdfFontProgram* PdfFontProgram::get(PdfTypeface typeface, PdfFace face, QString& error)
{
    struct Slot {
        std::unique_ptr<PdfFontProgram> program;
        QString error;
        bool tried = false;
    };
    static std::mutex mutex;
    static Slot slots[TYPEFACE_COUNT * FACE_COUNT];
    const std::lock_guard lock(mutex);
    Slot& slot = slots[slotOf(typeface, face)];
    if (!slot.tried) {
        slot.tried = true;
        std::unique_ptr<PdfFontProgram> program(new PdfFontProgram);
        // Named by what the program asks for rather than by the files' name tables: Debian's Courier
        // Prime files call every face "Courier Prime-Regular".
        program->m_postScriptName = familyName(typeface) + '-' + FACE_NAMES[int(face)];
        program->m_italic = typeface != PdfTypeface::CjkMono && (face == PdfFace::Italic || face == PdfFace::BoldItalic);
        if (typeface == PdfTypeface::CjkMono)
            program->m_postScriptName = familyName(typeface) + (isBold(face) ? "-Bold" : "-Regular");
        const unsigned index = typeface == PdfTypeface::CjkMono ? CJK_MONO_SC_INDEX : 0;
        if (program->load(resourcePath(typeface, face), index, slot.error))
            slot.program = std::move(program);
    }
    error = slot.error;
    return slot.program.get();
}

PdfFontProgram::~PdfFontProgram()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
}

bool PdfFontProgram::load(const QString& path, unsigned index, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not load the font face ") + path;
        return false;
    }
    m_file = file.readAll();
    // The blob borrows m_file, which lives as long as the face.
    hb_blob_t* blob = hb_blob_create_or_fail(m_file.constData(), unsigned(m_file.size()), HB_MEMORY_MODE_READONLY,
                                             nullptr, nullptr);
    m_face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(m_face) == 0) {
        error = QStringLiteral("The font face %1 is not a font").arg(path);
        return false;
    }
    hb_face_make_immutable(m_face);
    m_font = hb_font_create(m_face);
    hb_font_make_immutable(m_font);
    m_unitsPerEm = hb_face_get_upem(m_face);
    // A collection ("ttcf") says nothing of its faces' outlines; the face's own tables do.
    hb_blob_t* cff = hb_face_reference_table(m_face, HB_TAG('C', 'F', 'F', ' '));
    m_cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);

    hb_font_extents_t extents{};
    hb_font_get_h_extents(m_font, &extents);
    m_ascent = toThousandths(extents.ascender);
    m_descent = toThousandths(extents.descender);
    hb_position_t capHeight = 0;
    m_capHeight = hb_ot_metrics_get_position(m_font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight)
                      ? toThousandths(capHeight)
                      : m_ascent;
    m_italicAngle = hb_style_get_value(m_font, HB_STYLE_TAG_SLANT_ANGLE);

    hb_blob_t* head = hb_face_reference_table(m_face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned headSize = 0;
    const char* headData = hb_blob_get_data(head, &headSize);
    if (headSize >= 44) {
        for (int i = 0; i < 4; ++i)
            m_bbox[std::size_t(i)] = toThousandths(readInt16(headData + 36 + 2 * i));
    }
    hb_blob_destroy(head);
    return true;
}

std::optional<unsigned> PdfFontProgram::glyph(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(m_font, character, &glyph))
        return std::nullopt;
    return glyph;
}

double PdfFontProgram::advance(unsigned glyph) const
{
    return toThousandths(hb_font_get_glyph_h_advance(m_font, glyph));
}

QByteArray PdfFontProgram::subset(const std::vector<unsigned>& glyphs, std::vector<unsigned>& newGlyphs) const
{
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        return {};
    hb_set_t* glyphSet = hb_subset_input_glyph_set(input);
    for (const unsigned glyph : glyphs)
        hb_set_add(glyphSet, glyph);
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : SHAPING_TABLES)
        hb_set_add(dropped, tag);
    // A CFF face is embedded as a CID font whose CIDs are its glyph numbers, and those are written into
    // the pages before the subset exists; TrueType faces go through a CID-to-glyph map instead.
    unsigned flags = HB_SUBSET_FLAGS_NO_HINTING;
    if (m_cff)
        flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_subset_input_set_flags(input, flags);

    QByteArray bytes;
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(m_face, input);
    hb_face_t* result = plan ? hb_subset_plan_execute_or_fail(plan) : nullptr;
    if (result) {
        const hb_map_t* mapping = hb_subset_plan_old_to_new_glyph_mapping(plan);
        newGlyphs.clear();
        newGlyphs.reserve(glyphs.size());
        for (const unsigned glyph : glyphs)
            newGlyphs.push_back(hb_map_get(mapping, glyph));
        hb_blob_t* blob = hb_face_reference_blob(result);
        unsigned size = 0;
        const char* data = hb_blob_get_data(blob, &size);
        bytes = QByteArray(data, qsizetype(size));
        hb_blob_destroy(blob);
        hb_face_destroy(result);
    }
    hb_subset_plan_destroy(plan);
    hb_subset_input_destroy(input);
    return bytes;
}

} // namespace lumora
