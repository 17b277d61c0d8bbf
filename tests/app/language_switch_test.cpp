// The running window switches its language and back: every view it opens shows the new language's
// texts at once, with nothing of the old one and no raw catalogue key left on screen.
#include "app/main_window_fixture.h"
#include "app/ui/analysis_views.h"
#include "app/ui/main_sidebar.h"
#include "app/ui/window_dialogs.h"
#include "app/ui/toast_area.h"
#include "editor/ui/history_panel.h"
#include "kit/i18n.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/trash_store.h"
#include "support/language_switch.h"
#include "support/temp_home.h"
#include "sync/user_store.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace lumora;
using lumora::test::TempHome;
using lumora::test::Window;

namespace {

using Texts = QHash<QString, QString>; // dotted key -> text

// Walks nested objects and joins the names with dots: {"a": {"b": "x"}} becomes "a.b" with the
// text "x". Values that are neither objects nor strings are left out.
void flatten(const QJsonObject& object, const QString& prefix, Texts& into)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it.value().isObject())
            flatten(it.value().toObject(), key, into);
        else if (it.value().isString())
            into.insert(key, it.value().toString());
    }
}

// One language's catalogue as compiled into the program, key by key.
Texts catalogueOf(const QString& code)
{
    // The files of one language share a single key space, since file names are not part of the
    // key; if two files held the same key, the one read last would win. A file that cannot be
    // opened or parsed adds nothing.
    Texts texts;
    QDirIterator files(QStringLiteral(":/i18n/") + code, {QStringLiteral("*.json")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            flatten(QJsonDocument::fromJson(file.readAll()).object(), {}, texts);
    }
    return texts;
}

// Every text a user can read on the open windows: labels, buttons, actions and their menus, fields'
// placeholders, titles, tabs, combo entries and the rows of item views.
class VisibleTexts {
public:
    QStringList collect()
    {
        // Cleared on each call so one object can collect before and after a switch. Without it the
        // second result would still hold the first language.
        m_texts.clear();
        m_seenMenus.clear();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Menus are top-level widgets too, but they are collected through the widget or action
            // that owns them, even while closed.
            if (!window->isVisible() || qobject_cast<QMenu*>(window))
                continue;
            add(window->windowTitle(), window);
            visit(window);
        }
        return m_texts;
    }

private:
    void add(const QString& text, const QObject* where)
    {
        // Drops the mnemonic marks, so "&File" on a button compares equal to "File".
        const QString plain = QString(text).remove(QLatin1Char('&')).trimmed();
        // An entry is the text, a tab and the place it was seen. Leftovers::find cuts at the tab
        // to get the text back, so the separator must stay the same in both.
        if (!plain.isEmpty())
            m_texts << plain + QStringLiteral("\t@ ") + describe(where);
    }
    static QString describe(const QObject* object)
    {
        // Names the object and up to three of its ancestors, using the class name where no object
        // name is set. This is only there to make a failure message lead to the widget.
        QStringList chain;
        for (const QObject* o = object; o && chain.size() < 4; o = o->parent())
            chain << (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
        return chain.join(QStringLiteral(" < "));
    }
    void addActions(const QList<QAction*>& actions, const QObject* where)
    {
        for (QAction* action : actions) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            add(action->text(), action);
            // Qt derives an action's tooltip from its text when none is set, so an equal tooltip
            // would only repeat the entry.
            if (action->toolTip() != action->text() && !action->text().isEmpty())
                add(action->toolTip(), action);
            if (action->menu())
                addMenu(action->menu());
        }
        Q_UNUSED(where);
    }
    void addMenu(QMenu* menu)
    {
        // A menu can be reached by several ways, such as a tool button and an action. The set
        // keeps it from being listed twice and ends the recursion if menus refer back to each
        // other.
        if (!menu || m_seenMenus.count(menu))
            return;
        m_seenMenus.insert(menu);
        add(menu->title(), menu);
        addActions(menu->actions(), menu);
    }
    void addModel(const QAbstractItemModel* model, const QModelIndex& parent, const QObject* where, int depth = 0)
    {
        // The depth and row limits keep large or endlessly nested models from stalling the test:
        // levels 0 to 4 are read, with at most 200 rows under each parent.
        if (!model || depth > 4)
            return;
        for (int row = 0; row < model->rowCount(parent) && row < 200; ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                add(index.data(Qt::DisplayRole).toString(), where);
                add(index.data(Qt::ToolTipRole).toString(), where);
                // By Qt's convention child rows hang under the first column, so descending from
                // the other columns would find nothing or repeat rows.
                if (column == 0)
                    addModel(model, index, where, depth + 1);
            }
        }
        const int columns = model->columnCount(parent);
        // Headers belong to the whole model and are read once, at the root, not again for each
        // nested level.
        if (depth == 0)
            for (int column = 0; column < columns; ++column)
                add(model->headerData(column, Qt::Horizontal).toString(), where);
    }
    void visitOne(QWidget* widget)
    {
        add(widget->toolTip(), widget);
        addActions(widget->actions(), widget);
        // The checks below are separate ifs and not a chain, because one widget can match several:
        // a QToolButton is also a QAbstractButton and needs both its text and its menu read.
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(label->text(), widget);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button->text(), widget);
        if (auto* tool = qobject_cast<QToolButton*>(widget))
            addMenu(tool->menu());
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            add(line->placeholderText(), widget);
        // Only the placeholder is taken from the text fields. Their content is the user's, such as
        // the script itself, and is not expected to change with the language.
        if (auto* edit = qobject_cast<QTextEdit*>(widget))
            add(edit->placeholderText(), widget);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            add(plain->placeholderText(), widget);
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            add(group->title(), widget);
        if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i), widget);
                add(tabs->tabToolTip(i), widget);
            }
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i), widget);
        // Starts from the view's own root index, so a view that shows only a branch of its model
        // contributes only that branch.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            addModel(view->model(), view->rootIndex(), widget);
    }
    void visit(QWidget* widget)
    {
        visitOne(widget);
        // Hidden children are skipped with everything below them, since a stale text there is not
        // on screen. Menus are the exception and are read although they are closed.
        for (QObject* child : widget->children()) {
            auto* sub = qobject_cast<QWidget*>(child);
            if (!sub)
                continue;
            if (auto* menu = qobject_cast<QMenu*>(sub)) {
                addMenu(menu);
                continue;
            }
            if (sub->isVisible())
                visit(sub);
        }
    }

    // Both fields hold the state of one collect call. The menu pointers serve only to recognise a
    // menu and are not followed.
    QStringList m_texts;
    std::set<const QMenu*> m_seenMenus;
};

// The texts of one language that another language words differently, as exact texts and as patterns
// for the texts that take a name or a number.
class Leftovers {
public:
    // stale is the language that should be gone, current the one that should be showing. Swapping
    // the two turns the same class into the check for the way back.
    Leftovers(const Texts& stale, const Texts& current)
    {
        static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z]+\\}"));
        for (auto it = stale.begin(); it != stale.end(); ++it) {
            const QString now = current.value(it.key());
            // A key that current lacks, or words in the same way, proves nothing when its text is
            // seen, so it is not searched for.
            if (now.isEmpty() || now == it.value())
                continue;
            const QString text = it.value().trimmed();
            if (!text.contains(placeholder)) {
                m_exact.insert(text, it.key());
                continue;
            }
            // Measures what remains without the placeholders. "{count} of {total}" leaves "of", 2
            // characters, and is skipped; "Delete {name}?" leaves "Delete ?", 8 characters, and is
            // kept.
            QString fixed = text;
            fixed.remove(placeholder);
            if (fixed.simplified().size() < 6)
                continue; // too little of its own to tell it from a user's text
            // The fixed pieces are escaped and joined with ".+", so "Delete {name}?" matches
            // "Delete Draft two?". Splitting keeps empty pieces, so a placeholder at either end
            // still demands some text there.
            QStringList parts;
            for (const QString& piece : text.split(placeholder))
                parts << QRegularExpression::escape(piece);
            m_patterns.push_back({QRegularExpression(QLatin1Char('^') + parts.join(QStringLiteral(".+")) + QLatin1Char('$')), it.key()});
        }
        // Collects the first part of every key. It tells a raw key such as "toasts.history.x" from
        // ordinary dotted text such as a file name, whose first part is not a catalogue group.
        for (auto it = stale.begin(); it != stale.end(); ++it)
            m_groups.insert(it.key().section(QLatin1Char('.'), 0, 0));
    }

    // Texts that are the user's own (names of projects and scripts), whatever catalogue text they match.
    Leftovers& ignoring(const QStringList& userTexts)
    {
        // Removes exact texts only; a name that happens to fit a pattern is still reported.
        // Returning the object lets construction, exclusion and search stand in one expression,
        // during which the temporary stays alive.
        for (const QString& text : userTexts)
            m_exact.remove(text);
        return *this;
    }

    // "text @ where  (key)" for every stale text or raw key among the shown ones.
    QStringList find(const QStringList& shown) const
    {
        // A lower-case start and at least one dot, with only letters and digits between:
        // "frame.sidebar.favorites" fits, a sentence does not.
        static const QRegularExpression dotted(QStringLiteral("^[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9]+)+$"));
        QStringList found;
        for (const QString& entry : shown) {
            const QString text = entry.section(QLatin1Char('\t'), 0, 0);
            // Exact text is tried first, then raw keys, then patterns, and the first hit ends the
            // search, so each shown entry is reported once with a single reason.
            if (m_exact.contains(text)) {
                found << entry + QStringLiteral("  (") + m_exact.value(text) + QLatin1Char(')');
                continue;
            }
            if (dotted.match(text).hasMatch() && m_groups.contains(text.section(QLatin1Char('.'), 0, 0))) {
                found << entry + QStringLiteral("  (raw key)");
                continue;
            }
            for (const auto& [pattern, key] : m_patterns)
                if (pattern.match(text).hasMatch()) {
                    found << entry + QStringLiteral("  (") + key + QLatin1Char(')');
                    break;
                }
        }
        found.removeDuplicates();
        return found;
    }

private:
    // Text to key, the key being used only in the report. Where several keys share a text, the
    // last one inserted is named.
    QHash<QString, QString> m_exact;
    std::vector<std::pair<QRegularExpression, QString>> m_patterns;
    std::set<QString> m_groups;
};

const QString kGerman = QStringLiteral("de");
const QString kEnglish = QStringLiteral("en");

// One way of bringing a view on screen. The test settles the window after open returns, so a case
// settles by itself only where a later step needs the result of an earlier one.
struct ViewCase {
    const char* name;
    std::function<void(Window&)> open;
};

QString firstScriptId(Window& w)
{
    // Relies on the first private project having a script; front() on an empty list is undefined.
    // The tests check for an open sample script before a view is opened.
    return w.window->context().projectsStore().privateProjects().front().scripts.front().id;
}
// The names the user gave (the sample project's and its scripts'), the product's own name and the
// fixed English texts that happen to equal a catalogue text.
QStringList userTexts(Window& w)
{
    // The timeline's texts are fixed English ("Timeline" is also a catalogue text of the toolbar).
    QStringList names{QStringLiteral("Lumora"), QStringLiteral("Timeline")};
    for (const ProjectNode& project : w.window->context().projectsStore().privateProjects()) {
        names << project.name;
        for (const ScriptNode& script : project.scripts)
            names << script.title;
    }
    // The Trash case deletes a script before the names are gathered, so its title is no longer
    // among the projects and has to be found here.
    const TrashStore& trash = w.window->context().trashStore();
    for (const TrashedProjectEntry& project : trash.trashedProjects())
        for (const TrashedScriptEntry& script : project.scripts)
            names << script.title;
    for (const LooseTrashedScript& script : trash.trashedScripts())
        names << script.title;
    return names;
}
QString firstProjectId(Window& w)
{
    return w.window->context().projectsStore().privateProjects().front().id;
}

// Every entry runs as its own test with a new home and window, so a case may delete or change
// things without affecting the next.
const ViewCase kViews[] = {
    {"MainWindowWithTreeEditorAndSceneSidebar", [](Window& w) { w.ui().setLayout(true, true); }},
    {"EditorSettings", [](Window& w) { w.ui().navigateTo(View::Settings); w.ui().setSettingsTab(QStringLiteral("editor")); }},
    {"BackupSettings", [](Window& w) { w.ui().navigateTo(View::Settings); w.ui().setSettingsTab(QStringLiteral("backup")); }},
    {"ShortcutsSettings", [](Window& w) { w.ui().navigateTo(View::Settings); w.ui().setSettingsTab(QStringLiteral("shortcuts")); }},
    {"ProfileSettings", [](Window& w) { w.ui().navigateTo(View::Settings); w.ui().setSettingsTab(QStringLiteral("profile")); }},
    {"HistoryPanel", [](Window& w) { w.ui().setShowHistoryPanel(true); }},
    {"TimelinePanel", [](Window& w) { w.ui().setShowTimelinePanel(true); }},
    {"SearchDialogWithResults", [](Window& w) {
         SearchDialog* search = w.window->openSearch();
         Q_UNUSED(search);
     }},
    {"StatisticsDialog", [](Window& w) { w.window->analysis()->openStatistics(); }},
    {"SignInDialog", [](Window& w) { w.window->context().userStore().setShowAuthDialog(true); }},
    {"Trash", [](Window& w) {
         w.window->context().projectsStore().deleteScript(firstScriptId(w), firstProjectId(w));
         w.settle();
         w.ui().navigateTo(View::Trash);
     }},
    {"Favorites", [](Window& w) {
         w.window->context().projectsStore().toggleScriptFavorite(firstScriptId(w), firstProjectId(w));
         w.ui().navigateTo(View::Favorites);
     }},
    {"ScenesViewer", [](Window& w) { w.ui().navigateToEntityViewer(View::Scenes, firstScriptId(w)); }},
    {"CharactersViewer", [](Window& w) { w.ui().navigateToEntityViewer(View::Characters, firstScriptId(w)); }},
    {"LocationsViewer", [](Window& w) { w.ui().navigateToEntityViewer(View::Locations, firstScriptId(w)); }},
    {"ProjectViewer", [](Window& w) {
         w.ui().navigateToProject(firstProjectId(w));
     }},
    {"NewProjectDialog", [](Window& w) { w.ui().setShowNewProjectDialog(true); }},
    {"WelcomeCardWithoutAScript", [](Window& w) {
         w.ui().navigateTo(View::Settings);
         w.ui().navigateToScript();
     }},
    {"CompactLayout", [](Window& w) { w.resize(480); }},
    {"CreateSnapshotDialog", [](Window& w) {
         w.ui().setShowHistoryPanel(true);
         // Lets the panel come up before it is looked for, as the result of findChild is used
         // without a null check.
         w.settle();
         w.window->findChild<HistoryPanel*>()->openCreateDialog();
     }},
    {"OnScreenToast", [](Window& w) {
         // The toast is given a function instead of a finished text, so its words can be looked up
         // again when the language changes while it is on screen.
         w.window->context().notifier().show(ToastKind::Info, [] {
             return i18n::text(QStringLiteral("toasts.history"), QStringLiteral("noVersionsYet"));
         });
     }},
};

class LanguageSwitch : public ::testing::TestWithParam<ViewCase> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running. Without the German catalogue
        // the comparison would have nothing to search for and mean nothing.
        ASSERT_TRUE(i18n::Catalogue::builtIn().hasLanguage(kGerman))
            << "the German catalogue (resources/i18n/de) is not compiled in: this test checks the views against it";
        english = catalogueOf(kEnglish);
        german = catalogueOf(kGerman);
    }
    // The language belongs to the whole process. TearDown also runs after a failed body, so later
    // tests start in English either way.
    void TearDown() override { test::switchLanguage(kEnglish); }

    TempHome home;
    ManualScheduler scheduler;
    Texts english, german;
};

TEST_P(LanguageSwitch, TheViewShowsOnlyTheNewLanguageAndBackAgain)
{
    Window w(scheduler);
    ASSERT_TRUE(w.script().activeScriptId()) << "the sample script is open";
    // The view is opened before the switch on purpose: widgets that already exist must reword
    // themselves, which a view built after the switch would not show.
    GetParam().open(w);
    w.settle();
    VisibleTexts texts;

    test::switchLanguage(kGerman);
    w.settle();
    // User texts are gathered here, after the view was opened, because opening may have moved a
    // script to the trash.
    const QStringList english_left = Leftovers(english, german).ignoring(userTexts(w)).find(texts.collect());
    EXPECT_TRUE(english_left.isEmpty()) << "English or raw keys left in German:\n"
                                        << english_left.join(QLatin1Char('\n')).toStdString();

    // The way back is checked on the same window with the catalogues swapped, which catches views
    // that take only the first change.
    test::switchLanguage(kEnglish);
    w.settle();
    const QStringList german_left = Leftovers(german, english).ignoring(userTexts(w)).find(texts.collect());
    EXPECT_TRUE(german_left.isEmpty()) << "German or raw keys left in English:\n"
                                       << german_left.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Views, LanguageSwitch, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

QString germanOf(const QString& group, const QString& key)
{
    return i18n::Catalogue::builtIn().lookup(kGerman, group, key);
}

class LanguageSwitchJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(i18n::Catalogue::builtIn().hasLanguage(kGerman))
            << "the German catalogue (resources/i18n/de) is not compiled in";
    }
    void TearDown() override { test::switchLanguage(kEnglish); }

    // A new start of the program on the same home; the language of the last process is not carried
    // over in memory, only through the stored choice.
    void start()
    {
        // The old window goes first, so two starts never share the home at one time. Only then is
        // the language reset, which leaves the stored setting as the only way for German to
        // return.
        current.reset();
        i18n::setLanguage(kEnglish);
        m_clocks.push_back(std::make_unique<ManualScheduler>());
        current = std::make_unique<Window>(*m_clocks.back());
    }
    // What choosing a language in the window does: the choice is stored, then every view hears of it.
    void choose(const QString& code)
    {
        // Both steps matter: the setting is what the next start reads, the switch is what the open
        // window reacts to.
        current->window->context().localSettings().setValue(QStringLiteral("lumora_lang"), code);
        test::switchLanguage(code);
        current->settle();
    }
    QString favoritesText() { return current->frame().mainSidebar()->favoritesEntry()->text(); }

    TempHome home;
    // Declared before current, so the window is destroyed before the clock it runs on. Clocks of
    // earlier starts are kept until the test ends, and each start gets a new one.
    std::vector<std::unique_ptr<ManualScheduler>> m_clocks;
    std::unique_ptr<Window> current;
};

TEST_F(LanguageSwitchJourney, TheChosenLanguageIsTheOneTheNextStartShows)
{
    const QString english = i18n::Catalogue::builtIn().lookup(kEnglish, QStringLiteral("frame.sidebar"), QStringLiteral("favorites"));
    const QString german = germanOf(QStringLiteral("frame.sidebar"), QStringLiteral("favorites"));
    start();
    EXPECT_EQ(favoritesText(), english);
    choose(kGerman);
    EXPECT_EQ(favoritesText(), german);

    // No language is chosen after this start, so German can come only from the stored setting.
    start();
    EXPECT_EQ(i18n::language(), kGerman);
    EXPECT_EQ(favoritesText(), german) << "German from the first frame on";
    current->ui().navigateTo(View::Settings);
    const QString suffix = QStringLiteral(" / Lumora");
    EXPECT_EQ(current->window->pageTitle(), germanOf(QStringLiteral("pageTitles"), QStringLiteral("settings")) + suffix);
    choose(kEnglish);
    EXPECT_EQ(favoritesText(), english);
    EXPECT_EQ(current->window->pageTitle(),
              i18n::Catalogue::builtIn().lookup(kEnglish, QStringLiteral("pageTitles"), QStringLiteral("settings")) + suffix)
        << "the page title follows the change";

    // The return to English must be stored as well. If only the first choice were written, this
    // start would come up in German.
    start();
    EXPECT_EQ(i18n::language(), kEnglish);
    EXPECT_EQ(favoritesText(), english);
}

TEST_F(LanguageSwitchJourney, AnOpenDialogIsWordedAgainAndKeepsWhatWasTyped)
{
    start();
    current->ui().setShowNewProjectDialog(true);
    current->settle();
    ASSERT_TRUE(current->window->dialogs()->nameField());
    current->window->dialogs()->nameField()->setText(QStringLiteral("Draft two"));
    choose(kGerman);
    // Dialog and fields are asked for again after the switch and not kept from before, so the test
    // holds whether the dialog is reworded in place or built anew.
    QDialog* dialog = current->window->dialogs()->openDialog();
    ASSERT_TRUE(dialog) << "the dialog is still open";
    EXPECT_TRUE(current->ui().state().showNewProjectDialog);
    EXPECT_EQ(dialog->windowTitle(), germanOf(QStringLiteral("modals.newProject"), QStringLiteral("title")));
    EXPECT_EQ(current->window->dialogs()->nameField()->text(), QStringLiteral("Draft two"));
    // The button must agree with the name that was kept: a dialog that restored the text but not
    // its checks could not be confirmed.
    EXPECT_TRUE(current->window->dialogs()->confirmButton()->isEnabled());
}

} // namespace
