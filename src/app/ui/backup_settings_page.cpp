/*
 * Shows the writer the state of their backups and starts exports and imports, working through the
 * one BackupFlow it is given. That flow holds the state: showing the page asks it to load, its
 * changed signal runs refresh, and refresh copies counts, age of the last backup, reminder and
 * busy state into the widgets the constructor built. An import goes from a path through the flow's
 * name check and a confirmation to importBackup, whether the path was picked here or handed to
 * importFile. The confirmation is a modal dialog whose merge or replace choice drives its warning,
 * its button text and the button Enter presses.
 */
#include "app/ui/backup_settings_page.h"

#include "app/backup_flow.h"
#include "kit/i18n.h"
#include "kit/locale_format.h"
#include "kit/relative_time.h"
#include "kit/ui/file_dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/settings_widgets.h"
#include "kit/ui/translated.h"
#include "kit/ui/work_progress_dialog.h"

#include <QEvent>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumora {

namespace {

using namespace settings_widgets;

// Looks the text up at the moment of the call, so a widget set from it keeps the old language
// until something sets it again. For the export and import buttons refresh does that.
QString pageText(const QString& key)
{
    return i18n::text(QStringLiteral("settings.backup"), key);
}

// Hands out a function instead of a finished text, so the lookup can be repeated after a language
// change. The lambda holds its own copy of the key because it outlives this call.
settings_widgets::Text keyed(const QString& key)
{
    return [key] { return pageText(key); };
}

// Ties a text key to the BackupMetadata member it shows. buildCounts and refresh walk the same
// table, so a number can't end up under another caption.
struct CountField {
    const char* key;
    int BackupMetadata::*value;
};
// The key serves twice: as the text key of the caption and, behind "count_", as the object name of
// the value label, for example count_scenes. The order here is the order in the grid.
constexpr CountField kCounts[] = {
    {"projects", &BackupMetadata::totalProjects}, {"scripts", &BackupMetadata::totalScripts},
    {"scenes", &BackupMetadata::totalScenes},     {"characters", &BackupMetadata::totalCharacters},
    {"locations", &BackupMetadata::totalLocations}, {"notes", &BackupMetadata::totalNotes},
    {"versions", &BackupMetadata::totalVersions},
};

// The chooser until setFileChooser replaces it. On cancel Qt returns a null string, which
// chooseAndImport sees as empty.
QString defaultChooseFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, pageText(QStringLiteral("importBackupTitle")), QString(),
                                        QStringLiteral("Lumora backup (*.lumora)"), nullptr, themedFileDialog());
}

} // namespace

BackupSettingsPage::BackupSettingsPage(BackupFlow& flow, QWidget* parent)
    : QWidget(parent), m_flow(flow), m_chooseFile(defaultChooseFile), m_confirm(&BackupImportDialog::ask)
{
    setObjectName(QStringLiteral("backupSettingsPage"));
    QVBoxLayout* page = scrollingPage(this);
    QWidget* content = page->parentWidget();
    page->addWidget(pageTitle(keyed(QStringLiteral("sectionTitle")), content));
    page->addWidget(muted(keyed(QStringLiteral("sectionDescription")), content));

    // The card gets an empty description because the wording depends on the last backup;
    // m_reminderText takes that place and refresh fills it.
    QVBoxLayout* reminder = card(page, content, QStringLiteral("backupReminder"), keyed(QStringLiteral("reminderTitle")), [] { return QString(); });
    // card returns the layout, so the frame is reached through the layout's parent. Keeping the
    // frame lets refresh show or hide the whole reminder in one call.
    m_reminder = qobject_cast<QFrame*>(reminder->parentWidget());
    m_reminder->setProperty("notice", true);
    m_reminderText = muted(QString(), m_reminder);
    reminder->addWidget(m_reminderText);
    m_backupNow = new QPushButton(m_reminder);
    translated::text(m_backupNow, keyed(QStringLiteral("backupNow")));
    m_backupNow->setObjectName(QStringLiteral("backupNow"));
    reminder->addWidget(m_backupNow, 0, Qt::AlignLeft);

    QVBoxLayout* counts = card(page, content, QStringLiteral("backupCounts"), QString(), QString());
    buildCounts(counts);

    QVBoxLayout* exporting = card(page, content, QStringLiteral("exportBackupCard"), keyed(QStringLiteral("exportBackupTitle")),
                                  keyed(QStringLiteral("exportBackupDescription")));
    // Set without keyed because the wording also depends on whether an export is running; refresh
    // writes it again from the flow's state.
    m_export = new QPushButton(icons::icon(QStringLiteral("file_download")), pageText(QStringLiteral("exportBackupButton")), content);
    m_export->setObjectName(QStringLiteral("exportBackup"));
    exporting->addWidget(m_export, 0, Qt::AlignLeft);

    QVBoxLayout* importing = card(page, content, QStringLiteral("importBackupCard"), keyed(QStringLiteral("importBackupTitle")),
                                  keyed(QStringLiteral("importBackupDescription")));
    m_import = new QPushButton(icons::icon(QStringLiteral("file_upload")), pageText(QStringLiteral("selectBackupFile")), content);
    m_import->setObjectName(QStringLiteral("selectBackupFile"));
    importing->addWidget(m_import, 0, Qt::AlignLeft);
    page->addStretch();

    connect(m_backupNow, &QPushButton::clicked, this, [this] { m_flow.exportBackup(); });
    connect(m_export, &QPushButton::clicked, this, [this] { m_flow.exportBackup(); });
    connect(m_import, &QPushButton::clicked, this, &BackupSettingsPage::chooseAndImport);
    connect(&m_flow, &BackupFlow::changed, this, &BackupSettingsPage::refresh);
    // The text is a function because one dialog serves both jobs: each call picks the import
    // wording while an import runs and the export wording otherwise.
    WorkProgressDialog::follow(m_flow.work(), this, [this] {
        return pageText(m_flow.isImporting() ? QStringLiteral("importProgress") : QStringLiteral("exportProgress"));
    });
    // Comes last because it ends in refresh, which writes to widgets from each of the cards above.
    retranslate();
}

// Puts a waiting text and the grid into the same card; refresh shows one and hides the other. The
// cells are children of m_counts, so hiding that one widget hides them together.
void BackupSettingsPage::buildCounts(QVBoxLayout* column)
{
    m_loading = muted(QStringLiteral("…"), column->parentWidget());
    column->addWidget(m_loading);
    m_counts = new QWidget(column->parentWidget());
    auto* grid = new QGridLayout(m_counts);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    int i = 0;
    auto addCount = [&](const QString& key) {
        auto* name = muted(keyed(key), m_counts);
        auto* value = new QLabel(m_counts);
        value->setObjectName(QStringLiteral("count_") + key);
        value->setProperty("heading", true);
        // Four entries to a line, each taking two grid rows with the caption above the value.
        // Entry 5, the notes, gives 5 / 4 * 2 = 2 and 5 % 4 = 1: caption in row 2, value in row 3,
        // both in column 1.
        grid->addWidget(name, (i / 4) * 2, i % 4);
        grid->addWidget(value, (i / 4) * 2 + 1, i % 4);
        ++i;
    };
    for (const CountField& field : kCounts)
        addCount(QString::fromLatin1(field.key));
    // Stands outside the table because refresh fills it from lastBackupMs and not from a
    // BackupMetadata member. As entry 7 it ends the second line of the grid.
    addCount(QStringLiteral("lastBackup"));
    column->addWidget(m_counts);
}

// Searches by the object name that buildCounts gave the value label; a key without a label gives
// null.
QLabel* BackupSettingsPage::countLabel(const QString& key) const
{
    return m_counts->findChild<QLabel*>(QStringLiteral("count_") + key);
}

// Only asks for the load and writes nothing to the widgets, as they follow the flow's changed
// signal. Qt also sends a show event when a minimised window comes back, so load can be called
// again then.
void BackupSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_flow.load();
}

// Derives its output from the flow's present state and remembers nothing itself, so it can run
// repeatedly, for a change in the flow as well as for a new language.
void BackupSettingsPage::refresh()
{
    const bool loaded = m_flow.isLoaded();
    m_loading->setVisible(!loaded);
    m_counts->setVisible(loaded);
    const std::optional<qint64> last = m_flow.lastBackupMs();
    // Worded once for both the last-backup cell and the reminder, so the two can't show different
    // ages.
    const QString since = last ? timeAgoInWords(*last, m_flow.nowMs()) : QString();
    for (const CountField& field : kCounts)
        countLabel(QString::fromLatin1(field.key))->setText(locale_format::count(m_flow.stats().*field.value));
    countLabel(QStringLiteral("lastBackup"))->setText(last ? since : pageText(QStringLiteral("never")));

    m_reminder->setVisible(loaded && m_flow.isReminderDue());
    // With a backup on record the line is lead text, space, age, full stop and recommendation.
    // With none there is no age to name, so a single text replaces it all.
    m_reminderText->setText(last ? pageText(QStringLiteral("reminderLastBackup")) + QLatin1Char(' ') + since
                                       + QStringLiteral(". ") + pageText(QStringLiteral("reminderRecommendation"))
                                 : pageText(QStringLiteral("reminderNoBackup")));

    // One job at a time: while either runs, neither can be started.
    const bool exporting = m_flow.isExporting();
    const bool importing = m_flow.isImporting();
    m_export->setEnabled(!exporting && !importing);
    m_backupNow->setEnabled(!exporting && !importing);
    // Only the button of the running job changes its words: during an export the import button is
    // disabled but keeps its usual text, and the other way round.
    m_export->setText(pageText(exporting ? QStringLiteral("exporting") : QStringLiteral("exportBackupButton")));
    m_import->setEnabled(!exporting && !importing);
    m_import->setText(pageText(importing ? QStringLiteral("importing") : QStringLiteral("selectBackupFile")));
}

void BackupSettingsPage::chooseAndImport()
{
    const QString path = m_chooseFile(this);
    if (!path.isEmpty())
        importFile(path);
}

// The name check and the confirmation see the bare file name, while importBackup gets the full
// path. Either step can end the import before the flow has started any work.
void BackupSettingsPage::importFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!m_flow.acceptFile(name))
        return;
    // The default confirmation runs a modal dialog, so this call returns once the writer has
    // answered.
    const std::optional<BackupImportMode> mode = m_confirm(this, name, m_lastMode);
    // Leaving here keeps m_lastMode as it was, so a cancelled dialog doesn't change what the next
    // one preselects.
    if (!mode)
        return;
    m_lastMode = *mode; // kept while the page lives, as the next dialog's preselection
    m_flow.importBackup(path, *mode);
}

BackupImportDialog::BackupImportDialog(const QString& fileName, BackupImportMode mode, QWidget* parent)
    : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("backupImportDialog"));
    setWindowTitle(pageText(QStringLiteral("importDialogTitle")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(heading(pageText(QStringLiteral("importDialogTitle")), this));
    column->addWidget(muted(pageText(QStringLiteral("importDialogAboutToImport")) + QLatin1Char(' ') + fileName, this));
    column->addWidget(heading(pageText(QStringLiteral("importModeLabel")), this));

    auto addMode = [&](const char* badgeKey, const char* textKey, const char* badgeStyle) {
        auto* row = new QHBoxLayout;
        auto* radio = new QRadioButton(pageText(QString::fromLatin1(textKey)), this);
        auto* badge = new QLabel(pageText(QString::fromLatin1(badgeKey)), this);
        badge->setProperty("badge", QString::fromLatin1(badgeStyle));
        row->addWidget(radio);
        row->addWidget(badge);
        row->addStretch();
        column->addLayout(row);
        return radio;
    };
    m_merge = addMode("importModeSafe", "importModeMerge", "success");
    m_merge->setObjectName(QStringLiteral("mergeMode"));
    m_replace = addMode("importModeDanger", "importModeReplace", "destructive");
    m_replace->setObjectName(QStringLiteral("replaceMode"));
    // The group is exclusive, so checking one radio button unchecks the other and both emit
    // toggled. That is why the handlers below act only when `on` is true.
    auto* group = new QButtonGroup(this);
    group->addButton(m_merge);
    group->addButton(m_replace);

    // Both texts are escaped before they join the bold markup, so a "<" in a translation shows as
    // itself. Passing them to one arg call fills both places in a single pass, so a "%2" inside
    // the first text would stay as it is.
    m_warning = new QLabel(QStringLiteral("<b>%1</b> %2").arg(pageText(QStringLiteral("importWarning")).toHtmlEscaped(),
                                                             pageText(QStringLiteral("importWarningText")).toHtmlEscaped()),
                           this);
    m_warning->setObjectName(QStringLiteral("replaceWarning"));
    m_warning->setWordWrap(true);
    m_warning->setProperty("destructive", true);
    column->addWidget(m_warning);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(pageText(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("confirmImport"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_merge, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(BackupImportMode::Merge);
    });
    connect(m_replace, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(BackupImportMode::Replace);
    });
    // Needs both radio buttons, the warning and the two push buttons, so it follows their
    // creation.
    setMode(mode);
}

// Brings everything that depends on the mode into line. Called from code, setChecked can emit
// toggled and enter this method again with the same mode; that inner call finds the button already
// checked, nothing more is emitted, and the recursion stops there.
void BackupImportDialog::setMode(BackupImportMode mode)
{
    m_mode = mode;
    const bool replace = mode == BackupImportMode::Replace;
    (replace ? m_replace : m_merge)->setChecked(true);
    m_warning->setVisible(replace);
    // "&" would otherwise underline the next letter as a mnemonic.
    QString label = pageText(replace ? QStringLiteral("replaceAndImport") : QStringLiteral("mergeAndImport"));
    m_confirm->setText(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_confirm->setProperty("variant", replace ? QStringLiteral("destructive") : QStringLiteral("primary"));
    // A merge only adds; a replace throws the work away, so Enter there means Cancel.
    m_confirm->setDefault(!replace);
    m_cancel->setDefault(replace);
    // The destructive look comes from a property selector; re-polish so it follows the mode.
    m_confirm->style()->unpolish(m_confirm);
    m_confirm->style()->polish(m_confirm);
    // Showing or hiding the warning changes the height the dialog needs.
    adjustSize();
}

// Escape and closing the window count as a rejection in QDialog, so they give no value just as
// Cancel does.
std::optional<BackupImportMode> BackupImportDialog::ask(QWidget* parent, const QString& fileName, BackupImportMode last)
{
    BackupImportDialog dialog(fileName, last, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.mode();
}

void BackupSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The first call is for texts registered as functions; refresh then rewrites those set with
// pageText, such as the reminder line and the button labels.
void BackupSettingsPage::retranslate()
{
    translated::again(this);
    refresh();
}

} // namespace lumora
