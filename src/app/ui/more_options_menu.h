#pragma once

#include "app/script_exchange.h"

#include <QDialog>
#include <QMenu>

#include <functional>

class QLabel;
class QPushButton;

namespace lumora {

// The confirmation before an import replaces the script: Cancel and Import, both disabled and the
// confirm button reading "Importing..." while the import runs.
class ImportScriptDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportScriptDialog(QWidget* parent = nullptr);

    void setBusy(bool busy);
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    QLabel* m_heading;
    QLabel* m_text;
    bool m_busy = false;
};

// The script toolbar's more-options menu: two imports, a separator, three exports. Choosing an import
// asks for a file (offering .fountain and .fdx), checks its name against the entry, asks for
// confirmation and runs it; an export asks where to save in the platform's save dialog (its file type
// only, starting in the folder of the last export). The file chooser, the confirmation and the save
// dialog can be replaced (tests).
class MoreOptionsMenu : public QMenu {
    Q_OBJECT
public:
    using FileChooser = std::function<QString(QWidget* parent)>;
    // Shows the confirmation; when the writer confirms, calls `run` (the import) while the dialog
    // shows its busy state, then closes it.
    using Confirmation = std::function<void(QWidget* parent, const std::function<void()>& run)>;
    // Asked for the destination of an export of `format`, starting at the suggested path.
    using SaveChooser = std::function<std::optional<QString>(ExportFormat format, const QString& suggestedPath)>;

    explicit MoreOptionsMenu(ScriptExchange& exchange, QWidget* parent = nullptr);

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setConfirmation(Confirmation confirm) { m_confirm = std::move(confirm); }
    void setSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }

    QAction* action(const QString& key) const; // "importFountain", ..., "exportFDX"

    void startImport(ImportFormat format);
    void startExport(ExportFormat format);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    ScriptExchange& m_exchange;
    FileChooser m_chooseFile;
    Confirmation m_confirm;
    SaveChooser m_chooseSave;
    bool m_lastJobIsImport = false; // which job a progress dialog stands for
};

} // namespace lumora
