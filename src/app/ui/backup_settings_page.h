#pragma once

#include "storage/backup_service.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace lumora {

class BackupFlow;

// The "Backup" tab of the Settings view: reminder, counts, export and import cards. Reloads the counts
// each time it is shown. The file chooser and the confirmation dialog can be replaced (tests).
class BackupSettingsPage : public QWidget {
    Q_OBJECT
public:
    // Returns the chosen path, or empty when the writer cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;
    // Asked with the file name and the mode chosen last; no value: cancelled.
    using ImportConfirmation =
        std::function<std::optional<BackupImportMode>(QWidget* parent, const QString& fileName, BackupImportMode last)>;

    explicit BackupSettingsPage(BackupFlow& flow, QWidget* parent = nullptr);

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setImportConfirmation(ImportConfirmation confirm) { m_confirm = std::move(confirm); }

    // The import of a file chosen elsewhere (opened from the file manager): the name check, the
    // confirmation and the import, as if the writer had picked it here.
    void importFile(const QString& path);

    QFrame* reminder() const { return m_reminder; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* importButton() const { return m_import; }
    QLabel* countLabel(const QString& key) const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void buildCounts(QVBoxLayout* column);
    void chooseAndImport();
    void refresh();

    BackupFlow& m_flow;
    FileChooser m_chooseFile;
    ImportConfirmation m_confirm;
    BackupImportMode m_lastMode = BackupImportMode::Merge;
    QFrame* m_reminder = nullptr;
    QLabel* m_reminderText = nullptr;
    QPushButton* m_backupNow = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
    QLabel* m_loading = nullptr;
    QWidget* m_counts = nullptr;
};

// The confirmation before a backup import: the file, the two modes with their badges, the warning of
// the replace mode, and the confirm button that names the mode.
class BackupImportDialog : public QDialog {
    Q_OBJECT
public:
    BackupImportDialog(const QString& fileName, BackupImportMode mode, QWidget* parent = nullptr);

    BackupImportMode mode() const { return m_mode; }
    void setMode(BackupImportMode mode);
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* warning() const { return m_warning; }

    static std::optional<BackupImportMode> ask(QWidget* parent, const QString& fileName, BackupImportMode last);

private:
    BackupImportMode m_mode;
    QRadioButton* m_merge = nullptr;
    QRadioButton* m_replace = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace lumora
