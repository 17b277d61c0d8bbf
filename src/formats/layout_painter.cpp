/*
 * Replays a finished page layout on a paged device through QPainter. paint() lists the physical
 * pages, clamps the requested range and opens the painter; the pages then go through paintPage()
 * to paintText(), which places one line at a time. Layout positions are in points and get
 * multiplied by the device's per-axis scale, while text widths are measured on the device itself.
 */
#include "formats/layout_painter.h"

#include "editor/script_fonts.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

// In points, and equal to the PDF writer's constants, so that printed underlines match those in
// the file.
constexpr double UNDERLINE_DROP = 2;
constexpr double UNDERLINE_WIDTH = 0.5;

QString courierPrimeFamily()
{
    static const QString family = ScriptFonts::registerFaces(
        {QStringLiteral(":/fonts/CourierPrime-Regular.otf"), QStringLiteral(":/fonts/CourierPrime-Bold.otf"),
         QStringLiteral(":/fonts/CourierPrime-Italic.otf"), QStringLiteral(":/fonts/CourierPrime-BoldItalic.otf")},
        QStringLiteral("Courier"));
    return family;
}

QFont faceFont(PdfTypeface typeface, PdfFace face, double size)
{
    QFont font(typeface == PdfTypeface::ScriptMono ? ScriptFonts::family() : courierPrimeFamily());
    font.setStyleHint(QFont::Monospace);
    // The script face's programming ligatures have no place on a printed page.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(size);
    font.setBold(face == PdfFace::Bold || face == PdfFace::BoldItalic);
    font.setItalic(face == PdfFace::Italic || face == PdfFace::BoldItalic);
    return font;
}

// Points to device pixels, per axis.
struct Scale {
    double x;
    double y;
};

void paintText(QPainter& painter, const PdfText& text, PdfTypeface typeface, Scale scale)
{
    const QFont font = faceFont(typeface, text.face, text.size);
    painter.setFont(font);
    // Measured against the painter's device, so the width is already in device pixels and must not
    // be scaled again.
    const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(text.text);
    double left = text.x * scale.x;
    if (text.align == PdfAlign::Center)
        left -= width / 2;
    else if (text.align == PdfAlign::Right)
        left -= width;
    const double baseline = text.baseline * scale.y;
    painter.drawText(QPointF(left, baseline), text.text);
    if (text.underline) {
        QPen pen(Qt::black);
        pen.setWidthF(UNDERLINE_WIDTH * scale.y);
        painter.setPen(pen);
        const double y = baseline + UNDERLINE_DROP * scale.y;
        painter.drawLine(QPointF(left, y), QPointF(left + width, y));
        painter.setPen(Qt::black);
    }
}

void paintPage(QPainter& painter, const PdfPage& page, PdfTypeface typeface, Scale scale)
{
    for (const PdfText& line : page.lines)
        paintText(painter, line, typeface, scale);
    if (page.pageNumber)
        paintText(painter, *page.pageNumber, typeface, scale);
}

} // namespace

bool LayoutPainter::paint(const PdfLayout& layout, QPagedPaintDevice& device, int first, int last)
{
    std::vector<const PdfPage*> pages;
    // The title page goes in first and so counts as physical page 1. The list points into layout
    // and copies no page.
    if (layout.titlePage)
        pages.push_back(&*layout.titlePage);
    for (const PdfPage& page : layout.pages)
        pages.push_back(&page);
    // With five pages, a range of 0 to 9 becomes 1 to 5, and a first page of 6 leaves begin past
    // end. That is refused before the painter opens the device, so no empty job is started.
    const int end = last <= 0 ? int(pages.size()) : std::min(last, int(pages.size()));
    const int begin = std::max(1, first);
    if (layout.isEmpty() || begin > end)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setPen(Qt::black);
    const Scale scale{device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0};
    for (int i = begin; i <= end; ++i) {
        // The device already has its first page once the painter has begun; a new one is asked for
        // only between pages, or the output would open with a blank sheet.
        if (i > begin && !device.newPage()) {
            painter.end();
            return false;
        }
        paintPage(painter, *pages[size_t(i - 1)], layout.typeface, scale);
    }
    return painter.end();
}

} // namespace lumora
