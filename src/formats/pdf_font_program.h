#pragma once

#include "formats/pdf_layout.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace lumora {

// One compiled-in face as the PDF writer embeds it: the font file, its glyph lookup and the metrics a
// PDF font descriptor states. Loaded once per run of the program and never changed after, so one
// instance serves every export on any thread.
class PdfFontProgram {
public:
    // The face of `typeface` in `face`, loaded on first use; null with `error` set when its file cannot
    // be read or is no font.
    static const PdfFontProgram* get(PdfTypeface typeface, PdfFace face, QString& error);
    // The resource path of a face, as the program compiles it in.
    static QString resourcePath(PdfTypeface typeface, PdfFace face);

    ~PdfFontProgram();
    PdfFontProgram(const PdfFontProgram&) = delete;
    PdfFontProgram& operator=(const PdfFontProgram&) = delete;

    // The glyph the face's own character map gives; nothing when the face lacks the character.
    std::optional<unsigned> glyph(char32_t character) const;
    // The glyph's advance in thousandths of an em, as PDF widths count.
    double advance(unsigned glyph) const;

    // The font file cut down to `glyphs` (and what composite glyphs are made of), with hinting and the
    // layout tables dropped: PDF text is placed glyph by glyph and printed at resolutions where hints
    // do nothing. Compact faces (TrueType outlines) renumber the glyphs and report where each one went
    // in `newGlyphs`, indexed by the old glyph; CFF faces keep every glyph's number. Empty on failure.
    QByteArray subset(const std::vector<unsigned>& glyphs, std::vector<unsigned>& newGlyphs) const;

    // CFF outlines (an OpenType "OTTO" file) rather than TrueType ones.
    bool isCff() const { return m_cff; }
    const QByteArray& postScriptName() const { return m_postScriptName; }
    bool isItalic() const { return m_italic; }
    double italicAngle() const { return m_italicAngle; }
    // In thousandths of an em, like every PDF font metric.
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double capHeight() const { return m_capHeight; }
    const std::array<double, 4>& boundingBox() const { return m_bbox; }

private:
    PdfFontProgram() = default;
    bool load(const QString& path, unsigned index, QString& error);
    double toThousandths(int units) const { return double(units) * 1000 / double(m_unitsPerEm); }

    QByteArray m_file;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    unsigned m_unitsPerEm = 1000;
    bool m_cff = false;
    QByteArray m_postScriptName;
    bool m_italic = false;
    double m_italicAngle = 0;
    double m_ascent = 0;
    double m_descent = 0;
    double m_capHeight = 0;
    std::array<double, 4> m_bbox{};
};

} // namespace lumora
