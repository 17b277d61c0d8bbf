#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;

namespace lumora {

class Clock;
class Notifier;
class ProjectsStore;
class ScreenplayDocument;
class TrashStore;
class UIStore;

// One row of the trash list: a trashed script with the project it belonged to.
struct TrashRowData {
    QString scriptId;
    QString title;
    QString projectName;
    qint64 deletedAt = 0;
    bool operator==(const TrashRowData&) const = default;
};

// The rows of the trash list: every script of every trashed project (named after the project entry)
// and every loose trashed script ("Unknown Project" without a name), most recently deleted first.
std::vector<TrashRowData> trashRows(const TrashStore& trash);

// A yes/no question before something is destroyed; tests answer it without a dialog.
struct ConfirmRequest {
    QString title;
    QString text;
    QString confirmLabel;
};
using Confirm = std::function<bool(const ConfirmRequest&)>;

// The "trash" view: the list of trashed scripts (the secondary sidebar) and the read-only preview of the
// selected one (the main content). Both halves are reachable for a frame that places them apart.
class TrashView : public QWidget {
    Q_OBJECT
public:
    TrashView(TrashStore& trash, ProjectsStore& projects, UIStore& ui, Notifier& notifier, const Clock& clock,
              QWidget* parent = nullptr);
    ~TrashView() override;

    // Replaces the message-box confirmation.
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

    // The compact layout: the row buttons show at all times.
    void setCompact(bool compact);

    QWidget* listPanel() const { return m_listPanel; }
    QWidget* previewPanel() const { return m_previewPanel; }
    // The list rows in order ("trashRow", script id in the property "scriptId").
    std::vector<QWidget*> rows() const { return m_rowWidgets; }
    QWidget* rowFor(const QString& scriptId) const;
    QPushButton* emptyButton() const { return m_emptyButton; }
    // The read-only preview editor of the selected script; null while none is shown.
    QTextEdit* previewEditor() const { return m_editor; }
    QLabel* previewMessage() const { return m_previewMessage; }
    QLabel* previewTitle() const { return m_previewTitle; }
    bool showsEmptyList() const;

    // The flows of the row buttons, the context menu and the preview header.
    void restore(const QString& scriptId, bool fromPreview);
    void deletePermanently(const QString& scriptId, bool fromPreview);
    void emptyTrash();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void rebuildList();
    void refreshSelection();
    void refreshPreview();
    QWidget* buildRow(const TrashRowData& data);
    bool confirm(const ConfirmRequest& request);
    void reloadForUser();

    TrashStore& m_trash;
    ProjectsStore& m_projects;
    UIStore& m_ui;
    Notifier& m_notifier;
    const Clock& m_clock;
    Confirm m_confirm;
    QWidget* m_listPanel = nullptr;
    QPushButton* m_emptyButton = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_rowsHost = nullptr;
    std::vector<QWidget*> m_rowWidgets;
    QWidget* m_previewPanel = nullptr;
    QStackedWidget* m_previewStack = nullptr;
    QLabel* m_previewTitle = nullptr;
    QLabel* m_previewMessage = nullptr;
    QWidget* m_previewHeaderButtons = nullptr;
    QWidget* m_editorPage = nullptr;
    QVBoxLayout* m_editorHolder = nullptr;
    QPointer<QTextEdit> m_editor;
    std::unique_ptr<ScreenplayDocument> m_document;
    QString m_previewScriptId;
    bool m_compact = false;
};

} // namespace lumora
