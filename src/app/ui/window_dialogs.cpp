/*
 * Keeps at most one current dialog in step with the flags of the UI store. A flag change reaches
 * sync(), which picks the wanted kind, closes the old dialog and calls the matching open function.
 * Each of those runs makeDialog(), lays out its fields, calls addButtons() and ends with
 * showDialog(); this order matters because the steps share m_dialog, m_field, m_picker and
 * m_confirm. Confirming a name goes through submit(), which runs the store change and closes the
 * dialog on success. Closing the current dialog clears its flag, which completes the circle.
 */
#include "app/ui/window_dialogs.h"

#include "common/error.h"
#include "common/log.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "projects/collated_sort.h"
#include "projects/projects_store.h"
#include "state/ui_store.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

// The values held by m_kind. None also serves as a signal to the finished handler that a dialog is
// being closed by this class and its flag must be left alone.
enum Kind { None = 0, NewProject = 1, NewScript = 2, Rename = 3 };

const QString TAG = QStringLiteral("dialogs");

QString modalText(const QString& group, const QString& key)
{
    return i18n::text(QStringLiteral("modals.") + group, key);
}

QString commonText(const QString& key)
{
    return i18n::text(QStringLiteral("common"), key);
}

// Enter saves; Shift+Enter does nothing (the field is one line, so there is nothing else for it to do).
class EnterFilter : public QObject {
public:
    EnterFilter(std::function<void()> onEnter, QObject* parent) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    // Returning true consumes the key press before the line edit or the dialog sees it; everything
    // else takes the normal path.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Only Shift is tested, so the keypad's Enter, which carries a keypad modifier,
                // still submits.
                if (!(key->modifiers() & Qt::ShiftModifier))
                    m_onEnter();
                return true; // never the dialog's default button: the rules of the field decide
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

// Only creates the field and adds its row. The caller has to store it in m_field and, once the
// confirm button exists, pass it through wireField().
QLineEdit* addField(QFormLayout* form, const QString& label, const QString& placeholder, const QString& text,
                    QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(placeholder);
    form->addRow(label, field);
    return field;
}

} // namespace

WindowDialogs::WindowDialogs(Stores stores, QWidget* window) : QObject(window), m_stores(std::move(stores)), m_window(window)
{
    connect(&m_stores.ui, &UIStore::dialogsChanged, this, &WindowDialogs::sync);
    connect(&i18n::languageNotifier(), &i18n::LanguageNotifier::languageChanged, this, &WindowDialogs::retranslate);
}

void WindowDialogs::retranslate()
{
    // The open dialog is built again in the new language with what was typed and picked; one that is
    // saving stays as it is until it closes.
    if (!m_dialog || m_busy)
        return;
    // Read before closing, because the rebuild points m_field and m_picker at new widgets.
    const QString typed = m_field ? m_field->text() : QString();
    const int picked = m_picker ? m_picker->currentIndex() : -1;
    const int kind = m_kind;
    // With None stored, the finished handler does not clear the store's flag. The flag is still
    // set when sync() runs below, and that is what makes it build the dialog again.
    m_kind = None;
    m_dialog->close();
    sync();
    // If the store now asks for another kind, or for none, the typed text has no place to go.
    if (m_kind != kind)
        return;
    // Setting the text also emits textChanged, which brings the confirm button up to date.
    if (m_field)
        m_field->setText(typed);
    if (m_picker && picked >= 0 && picked < m_picker->count())
        m_picker->setCurrentIndex(picked);
}

bool WindowDialogs::isGuest() const
{
    return !m_stores.isGuest || m_stores.isGuest();
}

void WindowDialogs::sync()
{
    const UiState& s = m_stores.ui.state();
    // One dialog at a time, in this priority: with both the project and the rename flag set,
    // wanted is 1 (NewProject).
    int wanted = s.showNewProjectDialog ? NewProject : s.showNewScriptDialog ? NewScript : s.showRenameDialog ? Rename : None;
    // openRename() dereferences this data, so a rename flag without it counts as no dialog.
    if (wanted == Rename && !s.renameDialogData)
        wanted = None;
    // Repeated signals for the dialog already open must not rebuild it and lose what was typed.
    // This also ends the nested call that comes when a closing dialog clears its own flag.
    if (wanted == m_kind)
        return;
    if (m_dialog) {
        // Set before close() so that the old dialog's finished handler finds a different kind and
        // skips its close callback.
        m_kind = None;
        m_dialog->close();
    }
    // Must precede the open functions: makeDialog() copies m_kind to remember which kind its
    // dialog belongs to.
    m_kind = wanted;
    // A dialog can be opened by a change that submit() is still running for the previous one, and
    // it must not start out disabled.
    m_busy = false;
    switch (wanted) {
    case NewProject:
        openNewProject();
        break;
    case NewScript:
        openNewScript();
        break;
    case Rename:
        openRename();
        break;
    default:
        break;
    }
}

// Creates the dialog with its heading and makes it the current one. It relies on m_kind being set
// already, and it resets the widget pointers, so it has to run before fields or buttons are
// created.
QDialog* WindowDialogs::makeDialog(const QString& name, const QString& title, const QString& description,
                                   std::function<void()> close)
{
    auto* dialog = new QDialog(m_window);
    dialog->setObjectName(name);
    // Deletion is deferred to the event loop, so a handler that closes the dialog can still return
    // through its widgets.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(400);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setProperty("heading", true);
    layout->addWidget(heading);
    if (!description.isEmpty()) {
        auto* text = new QLabel(description, dialog);
        text->setObjectName(QStringLiteral("dialogDescription"));
        text->setProperty("muted", true);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    // Closing by any way clears the flag, unless another dialog already took its place.
    const int kind = m_kind;
    // For example, a New Script dialog remembers kind 2. If the user cancels it, m_kind is still
    // 2, so it becomes None and the flag is cleared. If sync() closes it to show another one,
    // m_kind is already None and the callback is skipped. None is stored before close() so that a
    // sync() set off by the cleared flag finds nothing to do.
    connect(dialog, &QDialog::finished, this, [this, dialog, kind, close] {
        if (m_dialog == dialog)
            m_dialog = nullptr; // deleted later; no longer the one on screen
        if (m_kind == kind) {
            m_kind = None;
            close();
        }
    });
    m_dialog = dialog;
    // The previous dialog may still be waiting for its deletion, so its widgets can be alive and
    // the QPointers not yet null.
    m_field = nullptr;
    m_picker = nullptr;
    m_confirm = nullptr;
    return dialog;
}

// Ends the dialog's layout: the guest note (when given), the form, and the buttons with the confirm one
// first.
static QDialogButtonBox* finishLayout(QDialog* dialog, const QString& guestNote, QFormLayout* form)
{
    // The cast holds because makeDialog() gives each dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    if (!guestNote.isEmpty()) {
        auto* note = new QLabel(guestNote, dialog);
        note->setObjectName(QStringLiteral("guestNote"));
        note->setWordWrap(true);
        // Amber in both themes: a caution, not an error.
        note->setStyleSheet(QStringLiteral("QLabel{color:#b45309;background:rgba(245,158,11,0.12);"
                                           "border-radius:6px;padding:6px 8px;}"));
        layout->addWidget(note);
    }
    // Null when the dialog has no form, as in the rename dialog, which adds its field to the
    // layout directly.
    if (form)
        layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(dialog);
    layout->addWidget(buttons);
    return buttons;
}

void WindowDialogs::openNewProject()
{
    UIStore& ui = m_stores.ui;
    const QString group = QStringLiteral("newProject");
    // Runs first because it nulls m_field, which is filled just below.
    QDialog* dialog = makeDialog(QStringLiteral("newProjectDialog"), modalText(group, QStringLiteral("title")),
                                 modalText(group, QStringLiteral("description")),
                                 [&ui] { ui.setShowNewProjectDialog(false); });
    auto* form = new QFormLayout;
    m_field = addField(form, modalText(group, QStringLiteral("nameLabel")), modalText(group, QStringLiteral("namePlaceholder")),
                       QString(), dialog);
    QDialogButtonBox* buttons =
        finishLayout(dialog, isGuest() ? modalText(group, QStringLiteral("anonymousNote")) : QString(), form);
    addButtons(buttons, modalText(group, QStringLiteral("createButton")));

    const auto create = [this, group] {
        // Enter in the field calls this directly, without passing the button, so the button's
        // disabled state has to be checked here as well.
        if (m_busy || !m_confirm->isEnabled())
            return;
        // Asked for at the moment of creation, since the user may have changed while the dialog
        // was open.
        const QString userId = m_stores.userId ? m_stores.userId() : QString();
        if (userId.isEmpty())
            return; // nobody to own the project
        const QString name = m_field->text().trimmed();
        // Name and user id are captured by value, so the change does not depend on the field any
        // more.
        submit(modalText(group, QStringLiteral("creatingButton")), QStringLiteral("Error creating project:"),
               [this, name, userId] { m_stores.projects.createProject(name, true, userId); });
    };
    // The dialog is the context object, so the connection ends with it.
    connect(buttons, &QDialogButtonBox::accepted, dialog, create);
    wireField(create);
    showDialog();
}

void WindowDialogs::openNewScript()
{
    UIStore& ui = m_stores.ui;
    ProjectsStore& projects = m_stores.projects;
    const QString group = QStringLiteral("newScript");
    std::vector<ProjectNode> all = projects.privateProjects();
    all.insert(all.end(), projects.publicProjects().begin(), projects.publicProjects().end());
    // Private and public projects form one list, ordered by name for the current interface
    // language.
    all = sortedByText(std::move(all), i18n::language(), [](const ProjectNode& p) { return p.name; });

    const QString title = modalText(group, QStringLiteral("title"));
    // Without a project a script has nowhere to go, so the confirm button leads to creating one.
    // m_field and m_picker stay null in this variant, which is why showDialog() and retranslate()
    // test them.
    if (all.empty()) {
        QDialog* dialog = makeDialog(QStringLiteral("newScriptDialog"), title, modalText(group, QStringLiteral("noProjects")),
                                     [&ui] { ui.setShowNewScriptDialog(false); });
        QDialogButtonBox* buttons = finishLayout(dialog, QString(), nullptr);
        addButtons(buttons, modalText(group, QStringLiteral("createProject")));
        // No submit() here: the button only changes two flags, and sync() swaps the dialogs.
        connect(buttons, &QDialogButtonBox::accepted, dialog, [&ui] {
            // Setting the other flag closes this dialog and clears its own.
            ui.setShowNewScriptDialog(false);
            ui.setShowNewProjectDialog(true);
        });
        showDialog();
        return;
    }

    QDialog* dialog = makeDialog(QStringLiteral("newScriptDialog"), title, modalText(group, QStringLiteral("description")),
                                 [&ui] { ui.setShowNewScriptDialog(false); });
    auto* form = new QFormLayout;
    m_picker = new QComboBox(dialog);
    m_picker->setObjectName(QStringLiteral("projectPicker"));
    m_picker->setPlaceholderText(modalText(group, QStringLiteral("projectPlaceholder")));
    for (const ProjectNode& p : all)
        m_picker->addItem(p.name, p.id);
    const std::optional<QString> target = ui.state().newScriptTargetProjectId;
    // With the ids a, b and c in the list, a target of b gives index 1. A target that is not in
    // the list gives -1, as does no target, and the first entry is picked. Index 0 exists because
    // the empty list was handled above.
    const int targetIndex = target ? m_picker->findData(*target) : -1;
    m_picker->setCurrentIndex(targetIndex >= 0 ? targetIndex : 0);
    form->addRow(modalText(group, QStringLiteral("projectLabel")), m_picker);
    m_field = addField(form, modalText(group, QStringLiteral("titleLabel")), modalText(group, QStringLiteral("titlePlaceholder")),
                       QString(), dialog);
    QDialogButtonBox* buttons =
        finishLayout(dialog, isGuest() ? modalText(group, QStringLiteral("anonymousNote")) : QString(), form);
    addButtons(buttons, modalText(group, QStringLiteral("createButton")));

    const auto create = [this, group] {
        if (m_busy || !m_confirm->isEnabled())
            return;
        // The entry's data is the project id; names need not be unique.
        const QString projectId = m_picker->currentData().toString();
        const QString scriptTitle = m_field->text().trimmed();
        submit(modalText(group, QStringLiteral("creatingButton")), QStringLiteral("Error creating script:"),
               [this, scriptTitle, projectId] { m_stores.projects.createScript(scriptTitle, projectId); });
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, create);
    // Connected after the initial selection; the first refresh comes from wireField().
    connect(m_picker, &QComboBox::currentIndexChanged, this, &WindowDialogs::refreshConfirm);
    wireField(create);
    showDialog();
}

void WindowDialogs::openRename()
{
    UIStore& ui = m_stores.ui;
    // A copy, because the store's data can change or vanish while the dialog is open. sync() has
    // already checked that it is present.
    const RenameDialogData data = *ui.state().renameDialogData;
    QDialog* dialog = makeDialog(QStringLiteral("renameDialog"), i18n::text(QStringLiteral("mainSidebar.treeItem"), QStringLiteral("rename")),
                                 QString(), [&ui] { ui.setShowRenameDialog(false); });
    m_field = new QLineEdit(data.currentName, dialog);
    m_field->setObjectName(QStringLiteral("nameField"));
    // Typing replaces the old name at once.
    m_field->selectAll();
    // Added before finishLayout() so that the buttons end up below the field.
    static_cast<QVBoxLayout*>(dialog->layout())->addWidget(m_field);
    QDialogButtonBox* buttons = finishLayout(dialog, QString(), nullptr);
    addButtons(buttons, commonText(QStringLiteral("save")));

    const auto save = [this, data] {
        if (m_busy || !m_confirm->isEnabled())
            return;
        const QString name = m_field->text().trimmed();
        // The busy text is empty, so the button keeps its label while it is disabled.
        submit(QString(), QStringLiteral("Error renaming item:"), [this, data, name] {
            if (data.kind == RenameKind::Project) {
                const QString userId = m_stores.userId ? m_stores.userId() : QString();
                // Thrown inside the change, so submit() catches it and reports it like a refusal
                // from the store.
                if (userId.isEmpty())
                    throw Error(QStringLiteral("User not authenticated"));
                // The third argument is false only for the context "public"; any other context id
                // gives true. A script's context id is passed on unchanged instead.
                m_stores.projects.renameProject(data.id, name, data.contextId != QStringLiteral("public"), userId);
            } else {
                m_stores.projects.renameScript(data.id, name, data.contextId);
            }
        });
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, save);
    wireField(save);
    showDialog();
}

// Works on the current dialog, so makeDialog() must have run. Cancel goes through reject(), whose
// finished signal clears the flag.
void WindowDialogs::addButtons(QDialogButtonBox* buttons, const QString& confirmText)
{
    m_confirm = buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    m_confirm->setProperty("variant", QStringLiteral("primary"));
    buttons->addButton(commonText(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, m_dialog.data(), &QDialog::reject);
}

// Needs both m_field and m_confirm. The filter is a child of the field and goes away with it.
void WindowDialogs::wireField(const std::function<void()>& submitNow)
{
    m_field->installEventFilter(new EnterFilter(submitNow, m_field));
    connect(m_field, &QLineEdit::textChanged, this, &WindowDialogs::refreshConfirm);
    // Sets the initial state: an empty new name starts with the button disabled, an existing name
    // being renamed with it enabled.
    refreshConfirm();
}

void WindowDialogs::showDialog()
{
    // open() returns at once and blocks only the parent window, unlike exec(), which would run a
    // nested event loop inside sync().
    m_dialog->open();
    if (m_field)
        m_field->setFocus();
}

void WindowDialogs::refreshConfirm()
{
    if (!m_confirm || !m_field)
        return;
    // A dialog without a picker needs no project. A name of three spaces trims to nothing and
    // leaves the button disabled.
    const bool hasProject = !m_picker || m_picker->currentIndex() >= 0;
    m_confirm->setEnabled(!m_busy && hasProject && !m_field->text().trimmed().isEmpty());
}

void WindowDialogs::submit(const QString& busyText, const QString& errorPrefix, const std::function<void()>& change)
{
    // Remembers which dialog asked, because the change may put another one into m_dialog. As a
    // QPointer it turns null if that dialog is deleted meanwhile.
    QPointer<QDialog> dialog = m_dialog;
    const QString idleText = m_confirm->text();
    // Set before the refresh, which then disables the button. It also turns away a second submit
    // and keeps retranslate() from rebuilding the dialog during the change.
    m_busy = true;
    refreshConfirm();
    if (!busyText.isEmpty())
        m_confirm->setText(busyText);
    // A null string stands for success; the handlers below fill it with the message.
    QString failure;
    try {
        change();
    } catch (const Error& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Cleared on both outcomes, before the dialog is closed or its button enabled again.
    m_busy = false;
    // On success accept() emits finished, and that handler clears the store's flag.
    if (failure.isNull()) {
        // The change may already have replaced this dialog (creating a script opens it in the editor).
        if (dialog && dialog == m_dialog)
            dialog->accept();
        return;
    }
    log::error(TAG, errorPrefix + QLatin1Char(' ') + failure);
    m_stores.notifier.error(failure);
    // The button may have been deleted with its dialog while the change ran. Otherwise it gets its
    // old label back, and the refresh enables it again for another try if the text still allows
    // it.
    if (m_confirm) {
        m_confirm->setText(idleText);
        refreshConfirm();
    }
}

} // namespace lumora
