/*
 * Lists the saved versions of the active script and runs the dialogs that create, restore, rename
 * and delete them. Data comes in from ScriptStore, whose signals lead to rebuild, and rebuild
 * makes the rows afresh. A row's request carries its version id to a dialog, the confirmed dialog
 * calls VersionHistory, and the outcome is shown as a toast. The methods that do the work never
 * touch the rows themselves; the list changes when the store reports new versions.
 */
#include "editor/ui/history_panel.h"

#include "common/clock.h"
#include "editor/script_store.h"
#include "editor/ui/history_dialogs.h"
#include "editor/ui/version_row.h"
#include "editor/version_history.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/translated.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

QString panelText(const QString& key)
{
    return i18n::text(QStringLiteral("historyPanel"), key);
}

// Adds the group prefix, so "versionDeleted" is looked up as "history.versionDeleted" in the
// toasts.
QString toastText(const QString& key)
{
    return i18n::text(QStringLiteral("toasts"), QStringLiteral("history.") + key);
}

// The values are page indexes of m_body, so they must keep the order in which the constructor adds
// the pages.
enum BodyPage { NoScriptPage, EmptyPage, ListPage };

QLabel* centredMuted(translated::Text text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty("muted", true);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    translated::text(label, std::move(text));
    return label;
}

// Returns a function and not a string, so the lookup is repeated in the current language each time
// it is called. The key is captured by copy and outlives the caller's temporary.
translated::Text panelKey(const QString& key)
{
    return [key] { return panelText(key); };
}

translated::Text toastKey(const QString& key)
{
    return [key] { return toastText(key); };
}

} // namespace

// The header, the body pages and the cover must all exist before the signals are connected and
// rebuild runs, since the slots use them without checks.
HistoryPanel::HistoryPanel(ScriptStore& store, VersionHistory& history, Notifier& notifier, const Clock& clock,
                           QWidget* parent)
    : QWidget(parent), m_store(store), m_history(history), m_notifier(notifier), m_clock(clock)
{
    setObjectName(QStringLiteral("historyPanel"));
    setProperty("panel", true);
    setAttribute(Qt::WA_StyledBackground);
    // The frame gives the panel a quarter of the content column, about 200 px in a 1200 px window; the
    // header and rows fit in that, and a larger minimum would push the create button out of sight.
    setMinimumWidth(200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);

    m_body = new QStackedWidget(this);
    auto* noScript = new QWidget(m_body);
    auto* noScriptLayout = new QVBoxLayout(noScript);
    noScriptLayout->setContentsMargins(16, 24, 16, 24);
    noScriptLayout->addWidget(centredMuted(toastKey(QStringLiteral("selectScriptViewHistory")), noScript));
    noScriptLayout->addStretch(1);
    // First page added, so it gets index 0, NoScriptPage; the empty state and the list follow as 1
    // and 2.
    m_body->addWidget(noScript);
    m_body->addWidget(buildEmptyState());

    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("versionList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 8, 12, 12);
    m_listLayout->setSpacing(8);
    scroll->setWidget(m_list);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    // The cover over the whole panel while a restore runs.
    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("restoringCover"));
    m_cover->setProperty("panel", true);
    m_cover->setAttribute(Qt::WA_StyledBackground);
    auto* coverLayout = new QVBoxLayout(m_cover);
    coverLayout->addStretch(1);
    auto* spinner = new Spinner(24, m_cover);
    coverLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* restoring = centredMuted(panelKey(QStringLiteral("loading.restoring")), m_cover);
    coverLayout->addWidget(restoring);
    coverLayout->addStretch(1);
    // A child is shown together with its parent unless it was hidden explicitly, so without this
    // the cover would appear with the panel.
    m_cover->hide();

    // Switching scripts and changing the versions take the same path, as the count, the buttons,
    // the page and the rows depend on both.
    connect(&m_store, &ScriptStore::activeScriptIdChanged, this, &HistoryPanel::rebuild);
    connect(&m_store, &ScriptStore::scriptVersionsChanged, this, &HistoryPanel::rebuild);
    connect(&m_store, &ScriptStore::isCreatingVersionChanged, this, [this](bool creating) {
        m_createButton->setEnabled(!creating);
    });
    connect(&m_store, &ScriptStore::isRestoringVersionChanged, this, &HistoryPanel::showRestoring);
    // Shows what the store already holds, which no signal will announce.
    rebuild();
}

HistoryPanel::~HistoryPanel()
{
    // The dialog is also a child of the panel, but deleting it here ends it while the panel's
    // members still exist, before the base class clears its children.
    delete m_dialog;
}

// Creates m_count and m_createButton, which rebuild shows, hides and fills.
void HistoryPanel::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("historyHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icons::showOnLabel(icon, QStringLiteral("history"), 18);
    // The panel can be narrow (a quarter of the content column): the title gives way, with an
    // ellipsis, before the count and the create button do.
    auto* title = new ElidedLabel(QString(), header);
    // The label starts out empty and gets its words from this function, through setFullText so
    // that the ellipsis is worked out from the whole title.
    translated::keep(title, [title] { title->setFullText(panelText(QStringLiteral("title"))); });
    title->setProperty("heading", true);
    title->setMinimumWidth(40);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("versionCount"));
    m_count->setProperty("badge", true);
    m_createButton = new QToolButton(header);
    m_createButton->setObjectName(QStringLiteral("createSnapshotButton"));
    m_createButton->setIcon(icons::icon(QStringLiteral("add")));
    m_createButton->setIconSize(QSize(18, 18));
    translated::toolTip(m_createButton, panelKey(QStringLiteral("tooltip.createSnapshot")));
    connect(m_createButton, &QToolButton::clicked, this, &HistoryPanel::openCreateDialog);
    row->addWidget(icon);
    row->addWidget(title);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_createButton);
    layout->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setProperty("rule", true);
    layout->addWidget(rule);
}

// Needs m_body as parent, so the stack must be created first. Its button opens the same dialog as
// the one in the header.
QWidget* HistoryPanel::buildEmptyState()
{
    auto* empty = new QWidget(m_body);
    auto* layout = new QVBoxLayout(empty);
    layout->setContentsMargins(16, 32, 16, 24);
    layout->setSpacing(12);
    layout->addWidget(centredMuted(toastKey(QStringLiteral("noVersionsYet")), empty));
    auto* create = new QPushButton(empty);
    translated::text(create, toastKey(QStringLiteral("createSnapshot")));
    create->setObjectName(QStringLiteral("emptyCreateButton"));
    connect(create, &QPushButton::clicked, this, &HistoryPanel::openCreateDialog);
    layout->addWidget(create, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return empty;
}

QString HistoryPanel::bodyState() const
{
    switch (m_body->currentIndex()) {
    case NoScriptPage: return QStringLiteral("noScript");
    case EmptyPage: return QStringLiteral("empty");
    default: return QStringLiteral("list");
    }
}

// The child list of m_list is the only record of the rows. A deleted row leaves it by itself, so
// there is no second list to keep in step.
QList<VersionRow*> HistoryPanel::rows() const
{
    return m_list->findChildren<VersionRow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Starts over each time instead of comparing old and new rows. Without a script it stops after
// clearing, which leaves the list layout empty.
void HistoryPanel::rebuild()
{
    const bool hasScript = m_store.activeScriptId().has_value();
    const std::vector<Record>& versions = m_store.scriptVersions();
    m_count->setVisible(hasScript && !versions.empty());
    // The number is written the way the interface language does it: 1234 becomes "1,234" in
    // English.
    m_count->setText(QLocale(i18n::language()).toString(qint64(versions.size())));
    m_createButton->setVisible(hasScript);
    m_createButton->setEnabled(!m_store.isCreatingVersion());
    // A missing script is tested first, so the "select a script" page wins even if there are no
    // versions either.
    m_body->setCurrentIndex(!hasScript ? NoScriptPage : versions.empty() ? EmptyPage : ListPage);

    // Rows are deleted at once, so this must not run inside a row's own signal. The row signals
    // only open a dialog, which returns immediately, and the change comes after the row's signal
    // has ended. Looping is fine because rows() returns a separate list.
    for (VersionRow* row : rows())
        delete row;
    // Once the rows are gone the stretch is item 0. On the first run the layout is empty, takeAt
    // returns null and the delete does nothing.
    delete m_listLayout->takeAt(0); // the stretch below the rows
    if (!hasScript)
        return;
    // Read once for the whole list, so all rows measure their age from the same moment.
    const qint64 now = m_clock.nowMs();
    for (const Record& version : versions) {
        auto* row = new VersionRow(version, now, m_list);
        connect(row, &VersionRow::restoreRequested, this, &HistoryPanel::openRestoreDialog);
        connect(row, &VersionRow::renameRequested, this, &HistoryPanel::openRenameDialog);
        connect(row, &VersionRow::deleteRequested, this, &HistoryPanel::openDeleteDialog);
        m_listLayout->addWidget(row);
    }
    m_listLayout->addStretch(1);
}

// Gives an empty string when the id is no longer in the store's list.
QString HistoryPanel::titleOf(const QString& versionId) const
{
    for (const Record& v : m_store.scriptVersions()) {
        if (recordId(v) == versionId)
            return stringField(v, "title");
    }
    return {};
}

// Replaces the dialog held before, so the panel keeps one at a time. open() returns at once, which
// is why callers connect their signals first and get the answer through them.
void HistoryPanel::setDialog(QDialog* dialog)
{
    delete m_dialog;
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Passes false for requireName: a snapshot may be saved without a name.
void HistoryPanel::openCreateDialog()
{
    auto* dialog = new NameDialog(panelKey(QStringLiteral("dialogs.createSnapshot.title")),
                                  panelKey(QStringLiteral("dialogs.createSnapshot.description")),
                                  panelKey(QStringLiteral("dialogs.createSnapshot.placeholder")),
                                  panelKey(QStringLiteral("dialogs.createSnapshot.createButton")), false, this);
    dialog->setObjectName(QStringLiteral("createSnapshotDialog"));
    // The captured dialog is the sender of the signal, so it exists when the function runs.
    connect(dialog, &NameDialog::submitted, this, [this, dialog](const QString& name) { createSnapshot(dialog, name); });
    setDialog(dialog);
}

// The checks run on submit, not on opening, so they see the script and text of that moment. Each
// failure returns before accept, which leaves the dialog open with the typed name for another try.
void HistoryPanel::createSnapshot(NameDialog* dialog, const QString& name)
{
    if (!m_store.activeScriptId()) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("noScriptSelected")); });
        return;
    }
    // Missing content is treated like empty content. The test is for length only, so a text of
    // spaces passes.
    if (m_store.editorContent().value_or(QString()).isEmpty()) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("cannotCreateSnapshotEmpty")); });
        return;
    }
    dialog->setBusy(true, panelText(QStringLiteral("dialogs.createSnapshot.creating")));
    // An empty name is passed on as "no name" and not as an empty string. The call returns its
    // result directly, so the busy state spans just this statement.
    const bool created = m_history.createSnapshot(name.isEmpty() ? std::nullopt : std::optional<QString>(name))
                             .has_value();
    dialog->setBusy(false);
    if (!created) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedCreateSnapshot")); });
        return;
    }
    m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("snapshotCreated")); });
    dialog->field()->clear();
    dialog->accept();
}

// Derives the keys and the object name from one word: "deleteVersion" gives
// "dialogs.deleteVersion.title", "dialogs.deleteVersion.description" and "deleteVersionDialog".
// The given function runs on accepted only, so Cancel does nothing further.
void HistoryPanel::openConfirmation(const QString& name, const QString& action, bool destructive,
                                    std::function<void()> confirmed)
{
    const QString keys = QStringLiteral("dialogs.") + name;
    auto* dialog = new ConfirmDialog(panelKey(keys + QStringLiteral(".title")), panelKey(keys + QStringLiteral(".description")),
                                     panelKey(QStringLiteral("actions.") + action), destructive, this);
    dialog->setObjectName(name + QStringLiteral("Dialog"));
    connect(dialog, &QDialog::accepted, this, std::move(confirmed));
    setDialog(dialog);
}

void HistoryPanel::openRestoreDialog(const QString& versionId)
{
    // Not marked destructive, so the dialog's default button is Restore and not Cancel.
    openConfirmation(QStringLiteral("restoreVersion"), QStringLiteral("restore"), false,
                     [this, versionId] { restore(versionId); });
}

void HistoryPanel::restore(const QString& versionId)
{
    // Read before the restore, because titleOf searches the store's current list and that list may
    // change during the call. The toast function keeps its own copy.
    const QString title = titleOf(versionId);
    if (m_history.restoreVersion(versionId, true))
        m_notifier.show(ToastKind::Success, [title] { return toastText(QStringLiteral("restoredTo")) + title + QLatin1Char('"'); });
    else
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedRestoreVersion")); });
}

void HistoryPanel::openDeleteDialog(const QString& versionId)
{
    // Marked destructive, which makes Cancel the default button.
    openConfirmation(QStringLiteral("deleteVersion"), QStringLiteral("delete"), true,
                     [this, versionId] { remove(versionId); });
}

void HistoryPanel::remove(const QString& versionId)
{
    if (m_history.deleteVersion(versionId))
        m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("versionDeleted")); });
    else
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedDeleteVersion")); });
}

// Passes true for requireName, so the save button is disabled while the trimmed title is empty.
void HistoryPanel::openRenameDialog(const QString& versionId)
{
    auto* dialog = new NameDialog(panelKey(QStringLiteral("dialogs.renameVersion.title")),
                                  panelKey(QStringLiteral("dialogs.renameVersion.description")),
                                  panelKey(QStringLiteral("dialogs.renameVersion.placeholder")),
                                  panelKey(QStringLiteral("dialogs.renameVersion.saveButton")), true, this);
    dialog->setObjectName(QStringLiteral("renameVersionDialog"));
    // Starts from the present title, fully selected, so typing replaces it. Setting the text also
    // fires textChanged, which enables the save button if the title is not blank.
    dialog->field()->setText(titleOf(versionId));
    dialog->field()->selectAll();
    connect(dialog, &NameDialog::submitted, this,
            [this, dialog, versionId](const QString& title) { rename(dialog, versionId, title); });
    setDialog(dialog);
}

// A failure returns before accept and keeps the dialog open with the typed title.
void HistoryPanel::rename(NameDialog* dialog, const QString& versionId, const QString& title)
{
    if (!m_history.renameVersion(versionId, title)) {
        m_notifier.show(ToastKind::Error, [] { return toastText(QStringLiteral("failedRenameVersion")); });
        return;
    }
    m_notifier.show(ToastKind::Success, [] { return toastText(QStringLiteral("versionRenamed")); });
    dialog->accept();
}

// The cover is in no layout, so it is fitted to the panel here as well as in resizeEvent. Raising
// it puts it above its siblings, where it hides the rows and takes their clicks.
void HistoryPanel::showRestoring(bool restoring)
{
    m_cover->setGeometry(rect());
    m_cover->setVisible(restoring);
    if (restoring)
        m_cover->raise();
}

void HistoryPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the cover over the whole panel if the size changes during a restore.
    m_cover->setGeometry(rect());
}

void HistoryPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void HistoryPanel::retranslate()
{
    // Words the texts registered with translated anew; an open dialog is a window of its own and
    // handles the language change in its own changeEvent.
    translated::again(this);
    // The rows word their relative times and badges when built.
    rebuild();
}

} // namespace lumora
