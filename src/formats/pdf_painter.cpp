// Drawing of the PDF export: places exactly what the layout says, in the compiled-in script faces.
#include "formats/pdf_export.h"

#include "editor/script_fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <map>

namespace lumora {

namespace {

constexpr double UNDERLINE_DROP = 2;
constexpr double UNDERLINE_WIDTH = 0.5;

QFont faceFont(PdfFace face, double size)
{
    QFont font(ScriptFonts::family());
    font.setStyleHint(QFont::Monospace);
    // The face's programming ligatures ("->", "!=", "www") must never reach a printed page; without
    // shaping the text also copies out of the PDF exactly as typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(size);
    font.setBold(face == PdfFace::Bold || face == PdfFace::BoldItalic);
    font.setItalic(face == PdfFace::Italic || face == PdfFace::BoldItalic);
    return font;
}

// Checked once per run of the program: the four faces are registered from the program's resources by
// ScriptFonts, and each must resolve to itself rather than to a platform fallback.
QString scriptFacesError()
{
    static const QString error = [] {
        const QString family = ScriptFonts::family();
        if (!family.startsWith(QLatin1String("JetBrains Mono")))
            return QStringLiteral("Could not load the JetBrains Mono font for the PDF");
        const std::array faces = {PdfFace::Regular, PdfFace::Bold, PdfFace::Italic, PdfFace::BoldItalic};
        const QStringList paths = ScriptFonts::facePaths();
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const QFont font = faceFont(faces[i], PDF_TEXT_SIZE);
            const QFontInfo info(font);
            if (info.family() != family || info.bold() != font.bold() || info.italic() != font.italic())
                return QStringLiteral("Could not load the font face ") + paths.value(qsizetype(i));
        }
        return QString();
    }();
    return error;
}

// Places every word on the character grid of the monospaced face: a word starting at character k of a
// line is drawn at x + 7.2 k. Qt 6.4 advances each glyph by its advance truncated to 1/64 pt (7.1875
// in place of 7.2), which drawn line by line drifts by 0.75 pt over a full line; word by word the drift
// stays inside a word. A word in a face that lacks some of its characters (drawn from a fallback font,
// often wider) is measured, and the words after it move right rather than overlap it.
class PageDrawer {
public:
    explicit PageDrawer(QPainter& painter)
        : m_painter(painter)
    {
        QPen pen(Qt::black);
        pen.setWidthF(UNDERLINE_WIDTH);
        m_painter.setPen(pen);
    }

    void draw(const PdfPage& page)
    {
        for (const PdfText& text : page.lines)
            draw(text);
        if (page.pageNumber)
            draw(*page.pageNumber);
    }

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        QRawFont raw;
    };

    const Face& select(PdfFace face, double size)
    {
        const auto key = std::make_pair(int(face), size);
        auto it = m_faces.find(key);
        if (it == m_faces.end()) {
            const QFont font = faceFont(face, size);
            it = m_faces.emplace(key, Face{font, QFontMetricsF(font, m_painter.device()), QRawFont::fromFont(font)})
                     .first;
        }
        if (m_current != key) {
            m_painter.setFont(it->second.font);
            m_current = key;
        }
        return it->second;
    }

    static bool hasAllGlyphs(const Face& face, QStringView word)
    {
        for (const QChar ch : word) {
            if (ch.unicode() >= 0x80 && !face.raw.supportsCharacter(ch))
                return false;
        }
        return true;
    }

    void draw(const PdfText& text)
    {
        if (text.text.isEmpty())
            return;
        const Face& face = select(text.face, text.size);
        const double advance = PDF_GLYPH_ADVANCE * text.size / PDF_TEXT_SIZE;
        const QString& line = text.text;
        double width = advance * double(line.size());
        if (text.align != PdfAlign::Left && !hasAllGlyphs(face, line))
            width = std::max(width, face.metrics.horizontalAdvance(line));
        double left = text.x;
        if (text.align == PdfAlign::Center)
            left -= width / 2;
        else if (text.align == PdfAlign::Right)
            left -= width;

        double end = left;
        const qsizetype size = line.size();
        qsizetype i = 0;
        while (i < size) {
            const qsizetype gapStart = i;
            while (i < size && line.at(i) == QLatin1Char(' '))
                ++i;
            const qsizetype start = i;
            while (i < size && line.at(i) != QLatin1Char(' '))
                ++i;
            if (i == start)
                break;
            const QStringView word = QStringView(line).mid(start, i - start);
            const double x = std::max(left + advance * double(start), end + advance * double(start - gapStart));
            m_painter.drawText(QPointF(x, text.baseline), word.toString());
            end = hasAllGlyphs(face, word) ? x + advance * double(word.size())
                                           : x + face.metrics.horizontalAdvance(word.toString());
        }
        if (text.underline) {
            const double y = text.baseline + UNDERLINE_DROP;
            m_painter.drawLine(QPointF(left, y), QPointF(std::max(end, left + width), y));
        }
    }

    QPainter& m_painter;
    std::map<std::pair<int, double>, Face> m_faces;
    std::pair<int, double> m_current{-1, 0};
};

} // namespace

ExportResult PdfExport::write(const PdfLayout& layout, QIODevice& device)
{
    ExportResult result;
    if (layout.isEmpty()) {
        result.error = QStringLiteral("No content to export");
        return result;
    }
    result.error = scriptFacesError();
    if (!result.error.isEmpty())
        return result;

    // QPdfWriter in Qt 6.4 neither opens the device nor reports failed writes: check both up front.
    const bool openedHere = !device.isOpen();
    if (openedHere && !device.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("Could not open the PDF output: ") + device.errorString();
        return result;
    }
    if (!device.isWritable()) {
        result.error = QStringLiteral("The PDF output is not open for writing");
        return result;
    }

    QPdfWriter writer(&device);
    writer.setResolution(72); // one unit is one point
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Point));
    writer.setCreator(QStringLiteral("Lumora"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        result.error = QStringLiteral("Could not start the PDF: ") + device.errorString();
        return result;
    }
    PageDrawer drawer(painter);
    bool firstPage = true;
    auto drawPage = [&](const PdfPage& page) {
        if (!firstPage)
            writer.newPage();
        firstPage = false;
        drawer.draw(page);
    };
    if (layout.titlePage)
        drawPage(*layout.titlePage);
    for (const PdfPage& page : layout.pages)
        drawPage(page);
    const bool finished = painter.end();
    if (openedHere)
        device.close();
    if (!finished) {
        result.error = QStringLiteral("Could not finish the PDF: ") + device.errorString();
        return result;
    }
    result.success = true;
    result.saved = true;
    return result;
}

} // namespace lumora
