#pragma once

#include <functional>

class QPrinter;
class QWidget;

namespace lumora {

class Notifier;
class ScriptExchange;

// File > Print: the open script laid out as the PDF export lays it out, on the paper of the page
// layout, through the system's print dialog. The dialog can be replaced (tests print to a PDF file).
class ScriptPrinter {
public:
    // Shows the dialog for the printer; true when the writer chose to print.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;

    ScriptPrinter(ScriptExchange& exchange, Notifier& notifier);

    void setPrintDialog(PrintDialog dialog) { m_dialog = std::move(dialog); }

    // True when the pages were printed; false when there was nothing to print (said in a toast), the
    // writer cancelled, or the printer failed (said in a toast).
    bool print(QWidget* parent);

private:
    ScriptExchange& m_exchange;
    Notifier& m_notifier;
    PrintDialog m_dialog;
};

} // namespace lumora
