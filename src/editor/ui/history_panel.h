#pragma once

#include <QPointer>
#include <functional>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lumora {

class Clock;
class ConfirmDialog;
class NameDialog;
class Notifier;
class ScriptStore;
class VersionHistory;
class VersionRow;

// The "Version History" panel on the right of the script view: the open script's snapshots newest
// first, a create button, and per snapshot restore, rename and delete, each behind its dialog, with the
// outcome told by a toast. It observes ScriptStore and acts only through VersionHistory. The store,
// history, notifier and clock outlive the panel.
class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    HistoryPanel(ScriptStore& store, VersionHistory& history, Notifier& notifier, const Clock& clock,
                 QWidget* parent = nullptr);
    ~HistoryPanel() override;

    // The dialog open right now, if any (the create, rename, restore or delete dialog).
    QDialog* currentDialog() const { return m_dialog; }
    QList<VersionRow*> rows() const;
    QToolButton* createButton() const { return m_createButton; }
    QLabel* countLabel() const { return m_count; }
    QWidget* restoringCover() const { return m_cover; }
    // What the body shows: "noScript", "empty" or "list".
    QString bodyState() const;

    // The dialogs, as the buttons and row menus open them.
    void openCreateDialog();
    void openRestoreDialog(const QString& versionId);
    void openDeleteDialog(const QString& versionId);
    void openRenameDialog(const QString& versionId);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void buildHeader(QVBoxLayout* layout);
    QWidget* buildEmptyState();
    void rebuild();
    void createSnapshot(NameDialog* dialog, const QString& name);
    void restore(const QString& versionId);
    void remove(const QString& versionId);
    void rename(NameDialog* dialog, const QString& versionId, const QString& title);
    void showRestoring(bool restoring);
    void setDialog(QDialog* dialog);
    // The restore or delete question: texts under dialogs.<name>, the button actions.<action>.
    void openConfirmation(const QString& name, const QString& action, bool destructive,
                          std::function<void()> confirmed);
    QString titleOf(const QString& versionId) const;

    ScriptStore& m_store;
    VersionHistory& m_history;
    Notifier& m_notifier;
    const Clock& m_clock;
    QLabel* m_count;
    QToolButton* m_createButton;
    QStackedWidget* m_body;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_cover;
    QPointer<QDialog> m_dialog;
};

} // namespace lumora
