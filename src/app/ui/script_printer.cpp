/*
 * Prints the open script: it fetches the finished layout, sets up a printer to match its paper,
 * lets the dialog adjust that printer, then paints the pages onto it. The dialog must come before
 * the painting, because the page range is read back from the printer.
 */
#include "app/ui/script_printer.h"

#include "app/script_exchange.h"
#include "common/log.h"
#include "formats/layout_painter.h"
#include "kit/i18n.h"
#include "kit/notifier.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>

namespace lumora {

namespace {

bool systemPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

QPageSize pageSizeOf(const PdfLayout& layout)
{
    const QPageSize a4(QPageSize::A4);
    const QSizeF points = a4.size(QPageSize::Point);
    // The comparison is in points and allows less than one point of difference, so fractional
    // sizes such as 595.28 x 841.89 still count as A4. Every other size is printed as Letter.
    if (std::abs(points.width() - layout.pageWidth) < 1 && std::abs(points.height() - layout.pageHeight) < 1)
        return a4;
    return QPageSize(QPageSize::Letter);
}

} // namespace

ScriptPrinter::ScriptPrinter(ScriptExchange& exchange, Notifier& notifier)
    : m_exchange(exchange), m_notifier(notifier), m_dialog(systemPrintDialog)
{
}

bool ScriptPrinter::print(QWidget* parent)
{
    const std::optional<PdfLayout> layout = m_exchange.printLayout();
    if (!layout)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // The layout places every line from the paper's corner, margins included, as the PDF does.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(pageSizeOf(*layout), QPageLayout::Portrait, QMarginsF()));
    // Offers the whole script as the range, counted in physical pages from 1.
    printer.setFromTo(1, layout->physicalPageCount());
    if (!m_dialog(printer, parent))
        return false;
    // From and to count only when the writer picked a range: pages 2 to 4 pass 2 and 4, any other
    // choice passes 1 and 0.
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!LayoutPainter::paint(*layout, printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0)) {
        log::error(QStringLiteral("Print"), QStringLiteral("The printer did not take the pages"));
        m_notifier.show(ToastKind::Error, [] { return i18n::text(QStringLiteral("desktop.print"), QStringLiteral("failed")); });
        return false;
    }
    log::info(QStringLiteral("Print"), QStringLiteral("Printed %1 pages").arg(layout->physicalPageCount()));
    return true;
}

} // namespace lumora
