/*
 * Lets the writer pick an import or export, gathers the file choice and any confirmation, and
 * passes the work to a ScriptExchange. An import goes from the file chooser through the exchange's
 * acceptance check to the confirm step, and reaches the exchange only if both let it through. An
 * export passes the exchange a callback that asks for the target path. The choosers and the
 * confirm step are held as replaceable functions, with the real dialogs as defaults. The kind of
 * job last started is remembered so that the progress text can match it.
 */
#include "app/ui/more_options_menu.h"

#include "kit/i18n.h"
#include "kit/ui/file_dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/settings_widgets.h"
#include "kit/ui/work_progress_dialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString toolbarText(const QString& key)
{
    return i18n::text(QStringLiteral("scriptToolbar"), key);
}

// Both screenplay types are offered whichever import entry was used; startImport() has the
// exchange check the chosen name against the format. A cancelled dialog gives an empty string.
QString defaultChooseFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Screenplays (*.fountain *.fdx)"),
                                        nullptr, themedFileDialog());
}

// Both pointers refer to string literals, so a returned value stays valid without owning anything.
struct SaveType {
    const char* filter;
    const char* extension;
};

SaveType saveTypeOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return {"PDF Document (*.pdf)", ".pdf"};
    case ExportFormat::Fountain: return {"Fountain (*.fountain)", ".fountain"};
    case ExportFormat::Fdx: return {"Final Draft (*.fdx)", ".fdx"};
    }
    return {"", ""};
}

// The platform's own save dialog (or Qt's, drawn in the theme, when the writer's theme is not the
// system's), starting at the suggested path, offering the one file type.
std::optional<QString> defaultChooseSave(QWidget* parent, ExportFormat format, const QString& suggestedPath)
{
    const SaveType type = saveTypeOf(format);
    const QString path = QFileDialog::getSaveFileName(parent, QString(), suggestedPath, QString::fromLatin1(type.filter),
                                                      nullptr, themedFileDialog());
    // An empty path means the dialog was cancelled, reported as no value.
    if (path.isEmpty())
        return std::nullopt;
    const QString extension = QString::fromLatin1(type.extension);
    // The ending is added only when missing, ignoring case: for a PDF "draft" becomes "draft.pdf"
    // and "Draft.PDF" stays, while a Fountain export to "draft.fdx" becomes "draft.fdx.fountain".
    return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

// Calls run only when the confirm button is clicked; Cancel or Escape closes the dialog without
// it. The handler may capture by reference because exec() blocks here until the dialog closes,
// keeping dialog and run alive.
void defaultConfirm(QWidget* parent, const std::function<void()>& run)
{
    ImportScriptDialog dialog(parent);
    QObject::connect(dialog.confirmButton(), &QPushButton::clicked, &dialog, [&] {
        dialog.setBusy(true);
        run();
        dialog.accept();
    });
    dialog.exec();
}

} // namespace

ImportScriptDialog::ImportScriptDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("importScriptDialog"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    m_heading = settings_widgets::heading(QString(), this);
    column->addWidget(m_heading);
    m_text = settings_widgets::muted(QString(), this);
    m_text->setMinimumWidth(360);
    column->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("confirmImport"));
    m_confirm->setProperty("variant", QStringLiteral("primary"));
    // The import overwrites the script: Enter answers Cancel.
    m_cancel->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The labels and buttons were made without text, so this must come after all of them exist.
    retranslate();
}

void ImportScriptDialog::setBusy(bool busy)
{
    m_confirm->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    // Set before retranslate(), which picks the confirm button's label from it.
    m_busy = busy;
    retranslate();
    // The import runs on this thread; let the busy state reach the screen before it starts.
    m_confirm->repaint();
    m_cancel->repaint();
}

MoreOptionsMenu::MoreOptionsMenu(ScriptExchange& exchange, QWidget* parent)
    : QMenu(parent), m_exchange(exchange), m_chooseFile(defaultChooseFile), m_confirm(defaultConfirm)
{
    setObjectName(QStringLiteral("moreOptionsMenu"));
    // The key serves twice: as the object name that action() looks up, and as the end of the
    // translation key, so "exportPDF" is labelled from "moreOptions.exportPDF". Renaming one means
    // renaming the translation too.
    auto add = [this](const char* key, const char* icon, auto slot) {
        QAction* a = addAction(icons::icon(QString::fromLatin1(icon)), QString());
        a->setObjectName(QString::fromLatin1(key));
        connect(a, &QAction::triggered, this, slot);
    };
    add("importFountain", "file_upload", [this] { startImport(ImportFormat::Fountain); });
    add("importFDX", "file_upload", [this] { startImport(ImportFormat::Fdx); });
    addSeparator();
    add("exportPDF", "picture_as_pdf", [this] { startExport(ExportFormat::Pdf); });
    add("exportFountain", "file_download", [this] { startExport(ExportFormat::Fountain); });
    add("exportFDX", "file_download", [this] { startExport(ExportFormat::Fdx); });
    // Progress is followed only when the exchange has background work and there is a parent widget
    // to show it over.
    if (BackgroundWork* work = m_exchange.work(); work && parent) {
        // The text comes from a callback, so it reflects m_lastJobIsImport when asked for, not its
        // value at construction.
        WorkProgressDialog::follow(*work, parent, [this] {
            return toolbarText(m_lastJobIsImport ? QStringLiteral("import.progress") : QStringLiteral("export.pdfProgress"));
        });
    }
    retranslate();
}

// Returns null for a key that no entry carries.
QAction* MoreOptionsMenu::action(const QString& key) const
{
    for (QAction* a : actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void MoreOptionsMenu::startExport(ExportFormat format)
{
    const ScriptExchange::SaveChooser chooser = [this, format](const QString& suggestedPath) {
        // m_chooseSave gets no default in the constructor; while it is empty the standard save
        // dialog is used.
        return m_chooseSave ? m_chooseSave(format, suggestedPath) : defaultChooseSave(parentWidget(), format, suggestedPath);
    };
    // Set before the exchange starts, so that progress shown for this job already reads as an
    // export.
    m_lastJobIsImport = false;
    m_exchange.exportScript(format, chooser);
}

void MoreOptionsMenu::startImport(ImportFormat format)
{
    const QString path = m_chooseFile(parentWidget());
    // Stops on a cancelled chooser or a refused file, before the writer is asked to confirm. Only
    // the file name, without its folder, goes to the check.
    if (path.isEmpty() || !m_exchange.acceptImportFile(format, QFileInfo(path).fileName()))
        return;
    // Format and path are captured by value, so a replacement confirm step may keep the function
    // and run it after this method returns. The job kind changes inside it, so a declined import
    // leaves the progress text as it was.
    m_confirm(parentWidget(), [this, format, path] {
        m_lastJobIsImport = true;
        m_exchange.importFile(format, path);
    });
}

void ImportScriptDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The texts are set from code, so they have to be fetched again when the language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ImportScriptDialog::retranslate()
{
    setWindowTitle(toolbarText(QStringLiteral("import.title")));
    m_heading->setText(toolbarText(QStringLiteral("import.title")));
    m_text->setText(toolbarText(QStringLiteral("import.description")));
    m_cancel->setText(i18n::text(QStringLiteral("common"), QStringLiteral("cancel")));
    m_confirm->setText(toolbarText(m_busy ? QStringLiteral("import.importingButton") : QStringLiteral("import.importButton")));
}

void MoreOptionsMenu::changeEvent(QEvent* event)
{
    QMenu::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MoreOptionsMenu::retranslate()
{
    // Separators have no key to build a translation from, so they are passed over.
    for (QAction* a : actions())
        if (!a->isSeparator())
            a->setText(toolbarText(QStringLiteral("moreOptions.") + a->objectName()));
}

} // namespace lumora
