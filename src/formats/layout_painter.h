#pragma once

#include "formats/pdf_layout.h"

class QPagedPaintDevice;

namespace lumora {

// Paints the pages of the PDF export's layout onto a paged device (a printer, usually), page for page
// and line for line where the PDF puts them: the same positions, faces and underlines, in the
// compiled-in faces at their printed size. The device's page size should match the layout's paper;
// its origin is taken as the paper's top-left corner (a full-page printer). GUI thread only: the
// faces come from the font database.
class LayoutPainter {
public:
    // Physical pages first..last (from 1, the title page counting; last 0: to the end). False when the
    // device could not be painted on (a printer that did not start) or the range holds no page; pages
    // already sent stay sent.
    static bool paint(const PdfLayout& layout, QPagedPaintDevice& device, int first = 1, int last = 0);
};

} // namespace lumora
