#include "app/ui/window_dialogs.h"

#include "app/i18n.h"
#include "app/notifier.h"
#include "app/ui_store.h"
#include "common/error.h"
#include "projects/projects_store.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

enum Kind { None = 0, NewProject = 1, NewScript = 2, Rename = 3 };

QString dialogText(const QString& key)
{
    return i18n::text(QStringLiteral("frame.dialogs"), key);
}

} // namespace

WindowDialogs::WindowDialogs(Stores stores, QWidget* window) : QObject(window), m_stores(std::move(stores)), m_window(window)
{
    connect(&m_stores.ui, &UIStore::dialogsChanged, this, &WindowDialogs::sync);
}

void WindowDialogs::sync()
{
    const UiState& s = m_stores.ui.state();
    const int wanted = s.showNewProjectDialog ? NewProject : s.showNewScriptDialog ? NewScript : s.showRenameDialog ? Rename : None;
    if (wanted == m_kind)
        return;
    if (m_dialog) {
        m_kind = None;
        m_dialog->close();
    }
    m_kind = wanted;
    UIStore& ui = m_stores.ui;
    ProjectsStore& projects = m_stores.projects;
    switch (wanted) {
    case NewProject:
        open(QStringLiteral("newProject"), QString(),
             [this, &projects](const QString& name) { projects.createProject(name, true, m_stores.userId()); },
             [&ui] { ui.setShowNewProjectDialog(false); });
        break;
    case NewScript: {
        const auto target = s.newScriptTargetProjectId;
        open(QStringLiteral("newScript"), QString(),
             [&projects, target](const QString& title) {
                 QString projectId = target.value_or(QString());
                 if (projectId.isEmpty() && !projects.privateProjects().empty())
                     projectId = projects.privateProjects().front().id;
                 projects.createScript(title, projectId);
             },
             [&ui] { ui.setShowNewScriptDialog(false); });
        break;
    }
    case Rename: {
        if (!s.renameDialogData)
            return;
        const RenameDialogData data = *s.renameDialogData;
        open(QStringLiteral("rename"), data.currentName,
             [this, &projects, data](const QString& name) {
                 if (data.kind == RenameKind::Project)
                     projects.renameProject(data.id, name, data.contextId != QStringLiteral("public"), m_stores.userId());
                 else
                     projects.renameScript(data.id, name, data.contextId);
             },
             [&ui] { ui.setShowRenameDialog(false); });
        break;
    }
    default:
        break;
    }
}

void WindowDialogs::open(const QString& titleKey, const QString& initial, std::function<void(const QString&)> apply,
                         std::function<void()> close)
{
    auto* dialog = new QDialog(m_window);
    dialog->setObjectName(titleKey + QStringLiteral("Dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(dialogText(titleKey + QStringLiteral(".title")));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* label = new QLabel(dialogText(titleKey + QStringLiteral(".label")), dialog);
    auto* field = new QLineEdit(initial, dialog);
    field->selectAll();
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(dialogText(titleKey + QStringLiteral(".confirm")), QDialogButtonBox::AcceptRole);
    ok->setProperty("variant", QStringLiteral("primary"));
    buttons->addButton(dialogText(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    const auto refreshOk = [ok, field] { ok->setEnabled(!field->text().trimmed().isEmpty()); };
    connect(field, &QLineEdit::textChanged, dialog, refreshOk);
    refreshOk();
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field, apply] {
        try {
            apply(field->text().trimmed());
            dialog->accept();
        } catch (const Error& e) {
            m_stores.notifier.error(e.message());
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Closing by any way clears the flag, unless another dialog already took its place.
    const int kind = m_kind;
    connect(dialog, &QDialog::finished, this, [this, kind, close] {
        if (m_kind == kind) {
            m_kind = None;
            close();
        }
    });
    m_dialog = dialog;
    m_field = field;
    dialog->open();
}

} // namespace lumora
