// Not a check: a picture of the common widgets in both themes, for looking at the look by eye.
// Run with --gtest_also_run_disabled_tests --gtest_filter='ThemeGallery.*'; the PNGs go to
// $LUMORA_GALLERY_DIR (default /tmp).
#include "app/ui/help_dialog.h"
#include "app/ui/toast_area.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QString galleryDir()
{
    // The variable is read at each call. The folder is created if missing, because saving a pixmap
    // into a folder that does not exist only returns false and leaves no picture.
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    return dir;
}

// The parent owns the button, so callers may use the result in a layout and forget the pointer.
// The icon name is plain Latin-1 text handed to the icon lookup.
QToolButton* ghost(const char* icon, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icons::icon(QString::fromLatin1(icon)));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    return b;
}

// Builds a sidebar filled with fixed sample data; no store stands behind it, and clicking has no
// effect beyond the widgets themselves. The parent owns the result and everything in it.
QWidget* buildSidebar(QWidget* parent)
{
    auto* side = new QWidget(parent);
    // A style sheet can select widgets by dynamic properties like this one. They are set before
    // the widget is first shown; a change after that would need the widget to be polished again.
    side->setProperty("panel", true);
    side->setAttribute(Qt::WA_StyledBackground);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* user = new QLabel(QStringLiteral("Guest"), side);
    user->setProperty("heading", true);
    header->addWidget(user, 1);
    header->addWidget(ghost("sync", QStringLiteral("Synced"), side));
    header->addWidget(ghost("create_new_folder", QStringLiteral("Create new project"), side));
    v->addLayout(header);
    auto* quick = new QListWidget(side);
    quick->setIconSize(QSize(18, 18));
    quick->addItem(new QListWidgetItem(icons::icon(QStringLiteral("star_border")), QStringLiteral("Favorites")));
    quick->addItem(new QListWidgetItem(icons::icon(QStringLiteral("delete_outline")), QStringLiteral("Trash")));
    quick->addItem(new QListWidgetItem(icons::icon(QStringLiteral("settings")), QStringLiteral("Settings")));
    // Selects a row so that the picture also shows the selected look next to normal rows.
    quick->setCurrentRow(2);
    // The height is fixed because a list would otherwise claim more room than its three rows need;
    // the tree below has the stretch and takes what is left.
    quick->setFixedHeight(100);
    v->addWidget(quick);
    auto* tree = new QTreeWidget(side);
    tree->setHeaderHidden(true);
    tree->setIconSize(QSize(18, 18));
    auto* project = new QTreeWidgetItem(tree, {QStringLiteral("Your First Project")});
    project->setIcon(0, icons::icon(QStringLiteral("folder_open")));
    for (const char* s : {"Untitled Screenplay", "Second Draft", "Pilot"}) {
        auto* item = new QTreeWidgetItem(project, {QString::fromLatin1(s)});
        item->setIcon(0, icons::icon(QStringLiteral("description")));
    }
    // Makes the tree too long for its place: 34 rows of at least the 18 pixel icon height are 612
    // pixels, and with the 100 of the list above that exceeds the window's 640. The picture
    // therefore shows a scrolling view.
    for (int i = 1; i <= 30; ++i)
        new QTreeWidgetItem(tree, {QStringLiteral("Project %1").arg(i)});
    // Comes after the items are added, since it unfolds only what is in the tree at that moment.
    tree->expandAll();
    tree->setCurrentItem(project->child(0));
    v->addWidget(tree, 1);
    auto* footer = new QHBoxLayout;
    footer->addWidget(ghost("search", QStringLiteral("Search"), side));
    footer->addWidget(ghost("help_outline", QStringLiteral("Help"), side));
    footer->addWidget(ghost("feedback", QStringLiteral("Feedback"), side));
    footer->addStretch();
    v->addLayout(footer);
    return side;
}

// Lays out one row per kind of control with its states side by side, so that normal, checked,
// disabled and invalid looks can be compared in one picture. The states are set by hand; nothing
// here validates or reacts.
QWidget* buildControls(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    v->setSpacing(12);

    auto* toolbar = new QHBoxLayout;
    for (const char* i : {"format_bold", "format_italic", "format_underlined", "comment", "visibility", "bar_chart"})
        toolbar->addWidget(ghost(i, QString::fromLatin1(i), page));
    // A checked and a disabled button stand beside the normal ones, as these states are styled
    // separately and are easy to overlook.
    auto* checked = ghost("view_agenda", QStringLiteral("Page view"), page);
    checked->setCheckable(true);
    checked->setChecked(true);
    toolbar->addWidget(checked);
    auto* off = ghost("lock", QStringLiteral("Locked"), page);
    off->setEnabled(false);
    toolbar->addWidget(off);
    auto* outline = ghost("more_horiz", QStringLiteral("More"), page);
    outline->setProperty("variant", QStringLiteral("outline"));
    toolbar->addWidget(outline);
    toolbar->addStretch();
    v->addLayout(toolbar);

    auto* buttons = new QHBoxLayout;
    auto* primary = new QPushButton(QStringLiteral("New Script"), page);
    primary->setProperty("variant", QStringLiteral("primary"));
    // The colour is taken from the theme in force at this moment and does not follow a later
    // change. That is why the theme has to be applied before this function runs and the page is
    // built anew for each theme.
    primary->setIcon(icons::icon(QStringLiteral("add"), Theme::instance().tokens().accentText));
    auto* destructive = new QPushButton(QStringLiteral("Delete"), page);
    destructive->setProperty("variant", QStringLiteral("destructive"));
    auto* ghostButton = new QPushButton(QStringLiteral("Cancel"), page);
    ghostButton->setProperty("variant", QStringLiteral("ghost"));
    auto* disabled = new QPushButton(QStringLiteral("Disabled"), page);
    disabled->setEnabled(false);
    buttons->addWidget(primary);
    // Has no variant property, so it shows the look a push button gets by default.
    buttons->addWidget(new QPushButton(QStringLiteral("Outline"), page));
    buttons->addWidget(destructive);
    buttons->addWidget(ghostButton);
    buttons->addWidget(disabled);
    buttons->addStretch();
    v->addLayout(buttons);

    auto* fields = new QHBoxLayout;
    auto* edit = new QLineEdit(page);
    edit->setPlaceholderText(QStringLiteral("Search scripts..."));
    auto* filled = new QLineEdit(QStringLiteral("INT. KITCHEN - NIGHT"), page);
    auto* invalid = new QLineEdit(QStringLiteral("not an e-mail"), page);
    // The mark comes from the property alone; the text is not checked, and changing it would not
    // clear the mark.
    invalid->setProperty("invalid", true);
    auto* combo = new QComboBox(page);
    combo->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
    auto* spin = new QSpinBox(page);
    spin->setValue(16);
    fields->addWidget(edit);
    fields->addWidget(filled);
    fields->addWidget(invalid);
    fields->addWidget(combo);
    fields->addWidget(spin);
    v->addLayout(fields);

    auto* checks = new QHBoxLayout;
    auto* c1 = new QCheckBox(QStringLiteral("Lock Toolbars"), page);
    c1->setChecked(true);
    checks->addWidget(c1);
    checks->addWidget(new QCheckBox(QStringLiteral("Main Sidebar"), page));
    // Radio buttons with the same parent exclude each other, so checking this one keeps the next
    // one off without a button group.
    auto* r1 = new QRadioButton(QStringLiteral("Light"), page);
    r1->setChecked(true);
    checks->addWidget(r1);
    checks->addWidget(new QRadioButton(QStringLiteral("Dark"), page));
    auto* s1 = new QCheckBox(QStringLiteral("Autocomplete"), page);
    // Still a QCheckBox with the same checked state; the property only lets the style tell it from
    // the ordinary boxes in this row. One is on and one off to show both positions.
    s1->setProperty("switch", true);
    s1->setChecked(true);
    auto* s2 = new QCheckBox(QStringLiteral("Spell check"), page);
    s2->setProperty("switch", true);
    checks->addWidget(s1);
    checks->addWidget(s2);
    checks->addStretch();
    v->addLayout(checks);

    auto* tabs = new QTabWidget(page);
    for (const char* t : {"Editor", "Backup", "Shortcuts", "Profile"}) {
        // Created without a parent because addTab() below hands it to the tab widget.
        auto* tab = new QWidget;
        auto* tv = new QVBoxLayout(tab);
        tv->setContentsMargins(0, 12, 0, 0);
        // Only the first tab gets content: it is the current one, so the pages of the others are
        // not visible in the picture and serve just to fill the tab bar.
        if (QLatin1String(t) == QLatin1String("Editor")) {
            auto* card = new QFrame(tab);
            card->setProperty("card", true);
            auto* cv = new QVBoxLayout(card);
            cv->setContentsMargins(16, 16, 16, 16);
            auto* h = new QLabel(QStringLiteral("Welcome, Guest!"), card);
            h->setProperty("heading", true);
            auto* m = new QLabel(QStringLiteral("Select a script or create a new one to begin writing."), card);
            m->setProperty("muted", true);
            auto* badge = new QLabel(QStringLiteral("12"), card);
            badge->setProperty("badge", true);
            cv->addWidget(h);
            cv->addWidget(m);
            // The alignment keeps the badge at its own width; without it the layout would stretch
            // the label across the whole card.
            cv->addWidget(badge, 0, Qt::AlignLeft);
            auto* progress = new QProgressBar(card);
            progress->setValue(60);
            progress->setTextVisible(false);
            cv->addWidget(progress);
            tv->addWidget(card);
        }
        tv->addStretch();
        tabs->addTab(tab, QString::fromLatin1(t));
    }
    v->addWidget(tabs, 1);
    return page;
}

// Takes the pictures for one theme, with the name as the end of each file name, such as
// gallery-dark.png. All widgets are local and built anew per call, so nothing drawn for one theme
// is carried into the next.
void shoot(ThemeChoice choice, const QString& name)
{
    // Has to come first, since buildControls() reads a colour from the current theme while it
    // builds.
    Theme::apply(*qApp, choice);
    // Never advanced, so no toast times out before its picture. Declared before the window, it
    // also outlives the toast area, which is a child of that window.
    ManualScheduler scheduler;
    QWidget window;
    window.resize(1000, 640);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(&window);
    splitter->addWidget(buildSidebar(splitter));
    splitter->addWidget(buildControls(splitter));
    // The two widths add up to the window's 1000 pixels; the picture of the toasts below uses the
    // same 240 as its left edge.
    splitter->setSizes({240, 760});
    layout->addWidget(splitter);
    Notifier notifier;
    auto* toasts = new ToastArea(&window, scheduler);
    toasts->connectTo(notifier);
    window.show();
    // Lets the views finish their delayed item layout before the picture; never done in the program.
    QApplication::processEvents();
    // This picture is thrown away: grabbing makes the widgets lay themselves out and paint once,
    // and the events that follow from it are handled before the grab that is saved.
    window.grab();
    QApplication::processEvents();
    window.grab().save(galleryDir() + QStringLiteral("/gallery-%1.png").arg(name));
    // Reported after the gallery picture is saved, so that the toasts do not cover the controls in
    // it.
    notifier.info(QStringLiteral("Script exported to PDF"));
    notifier.success(QStringLiteral("Backup saved"));
    notifier.error(QStringLiteral("Cloud sync unavailable. Using local data."));
    QApplication::processEvents();
    // Cuts out the strip above the controls, from x 240 to the right edge at 1000 and 200 pixels
    // high, as the stack sits at the top of the window.
    window.grab(QRect(240, 0, 760, 200)).save(galleryDir() + QStringLiteral("/toasts-%1.png").arg(name));

    QMenu menu;
    menu.addSection(QStringLiteral("Panels"));
    auto* lock = menu.addAction(QStringLiteral("Lock Toolbars"));
    lock->setCheckable(true);
    lock->setChecked(true);
    auto* side = menu.addAction(QStringLiteral("Main Sidebar"));
    side->setCheckable(true);
    menu.addSeparator();
    menu.addAction(icons::icon(QStringLiteral("picture_as_pdf")), QStringLiteral("Export PDF"));
    menu.addMenu(QStringLiteral("Theme"))->addAction(QStringLiteral("Light"));
    auto* disabled = menu.addAction(QStringLiteral("Unavailable"));
    disabled->setEnabled(false);
    // The menu is never shown, so the style has to be applied by hand before its size is asked
    // for; otherwise the size hint could ignore the style's paddings.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    menu.grab().save(galleryDir() + QStringLiteral("/menu-%1.png").arg(name));

    QToolTip::showText(window.mapToGlobal(QPoint(40, 600)), QStringLiteral("Search (Ctrl+K)"), &window);
    // QToolTip gives no access to its widget, so it is searched among the top-level widgets by
    // Qt's internal class name. If no tip is visible, no tooltip file is written and nothing
    // fails.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            top->grab().save(galleryDir() + QStringLiteral("/tooltip-%1.png").arg(name));
    QToolTip::hideText();

    HelpDialog help;
    // As with the menu, style first and size second, because the dialog is grabbed without being
    // shown.
    help.ensurePolished();
    help.resize(help.sizeHint());
    help.grab().save(galleryDir() + QStringLiteral("/help-%1.png").arg(name));
}

// The DISABLED_ prefix keeps it out of normal runs. It has no expectations, so a pass says nothing
// about whether the files were written.
TEST(ThemeGallery, DISABLED_WritesScreenshots)
{
    shoot(ThemeChoice::Light, QStringLiteral("light"));
    shoot(ThemeChoice::Dark, QStringLiteral("dark"));
    // Theme and style sheet belong to the application object that all tests in this process share,
    // so both are put back for the tests that run afterwards.
    Theme::apply(*qApp, ThemeChoice::Light);
    qApp->setStyleSheet(QString());
}

} // namespace
