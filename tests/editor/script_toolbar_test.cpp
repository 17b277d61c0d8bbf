/*
 * Checks a script toolbar from both ends: a change in the UI store must show in a button's
 * tooltip, and a click must change the store or come out as a signal. The fixture builds the
 * stores first and the toolbar on top of them, so a test can act on one side and read the result
 * on the other. No test runs the scheduler or waits between an action and its check, so the
 * toolbar has to follow its stores at once.
 */
#include "editor/ui/script_toolbar.h"

#include "editor/script_store.h"
#include "editor/ui/toolbar_button.h"
#include "state/shortcuts_store.h"
#include "state/ui_store.h"

#include "common/scheduler.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

class ScriptToolbarTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ScriptStore store;
    // Declared after store and scheduler because it is built from them. The lambda asks store for
    // the active script at the time of the call, and the one manual scheduler fills both scheduler
    // places.
    UIStore ui{{nullptr, [&] { return store.activeScriptId(); }, scheduler, scheduler}};
    ShortcutsStore shortcuts{ShortcutPlatform::Linux};
    ScriptToolbar toolbar{ui, shortcuts};

    ToolbarButton* b(const char* id) const { return toolbar.button(QString::fromLatin1(id)); }
};

TEST_F(ScriptToolbarTest, ModeTooltipsNameTheNextStateAndTheShortcut)
{
    struct Case {
        const char* action;
        std::function<void(bool)> set;
        const char* whileOff;
        const char* whileOn;
    };
    // A tooltip names what a click would do, not the present state: with pagination off it reads
    // "Show Page Breaks".
    const Case cases[] = {
        {"togglePagination", [this](bool on) { ui.setPaginationEnabled(on); }, "Show Page Breaks", "Hide Page Breaks"},
        {"toggleOutlineVisible", [this](bool on) { ui.setOutlineVisible(on); }, "Show Outline Nodes", "Hide Outline Nodes"},
        {"toggleCommentingMode", [this](bool on) { ui.setCommentingModeEnabled(on); }, "Enable Commenting Mode",
         "Disable Commenting Mode"},
        {"toggleFocusMode", [this](bool on) { ui.setFocusModeEnabled(on); }, "Enable Focus Mode", "Disable Focus Mode"},
    };
    for (const Case& c : cases) {
        // The shortcut text comes from the same store the toolbar uses, so a changed key binding
        // does not break the test.
        const QString keys = QStringLiteral(" (") + shortcuts.displayShortcut(QString::fromLatin1(c.action)) + u')';
        // Set explicitly, so a row does not depend on the mode's default. The click further down
        // turns the mode off again, which is why the modes are off after the loop.
        c.set(false);
        EXPECT_EQ(b(c.action)->toolTip(), QString::fromLatin1(c.whileOff) + keys);
        c.set(true);
        EXPECT_EQ(b(c.action)->toolTip(), QString::fromLatin1(c.whileOn) + keys);
        QTest::mouseClick(b(c.action), Qt::LeftButton);
        EXPECT_EQ(b(c.action)->toolTip(), QString::fromLatin1(c.whileOff) + keys) << "a click switches the mode";
    }
    EXPECT_FALSE(ui.state().paginationEnabled);
    EXPECT_FALSE(ui.state().focusModeEnabled);
}

TEST_F(ScriptToolbarTest, HistoryBadgeCountsVersionsUpTo99)
{
    EXPECT_TRUE(b("toggleHistoryPanel")->toolTip().startsWith("History"));
    // 0 hides the badge, so its text is not looked at; 100 and 1500 both show a plain "99".
    const std::pair<int, const char*> cases[] = {{0, nullptr}, {1, "1"}, {99, "99"}, {100, "99"}, {1500, "99"}};
    for (const auto& [count, shown] : cases) {
        toolbar.setVersionCount(count);
        // isHidden() reads the widget's own flag. isVisible() would be false for each count, as
        // the toolbar itself is never shown.
        EXPECT_EQ(!toolbar.historyBadge()->isHidden(), shown != nullptr) << count;
        if (shown) {
            EXPECT_EQ(toolbar.historyBadge()->text(), shown) << count;
        }
    }
    QTest::mouseClick(b("toggleHistoryPanel"), Qt::LeftButton);
    EXPECT_TRUE(ui.state().showHistoryPanel);
}

TEST_F(ScriptToolbarTest, TimelineButtonShowsAndHidesThePanel)
{
    EXPECT_EQ(b("toggleTimelinePanel")->toolTip(), QStringLiteral("Timeline"));
    QTest::mouseClick(b("toggleTimelinePanel"), Qt::LeftButton);
    EXPECT_TRUE(ui.state().showTimelinePanel);
    QTest::mouseClick(b("toggleTimelinePanel"), Qt::LeftButton);
    EXPECT_FALSE(ui.state().showTimelinePanel);
}

TEST_F(ScriptToolbarTest, StatisticsAndMoreOptionsAskTheirOwners)
{
    QSignalSpy statistics(&toolbar, &ScriptToolbar::statisticsRequested);
    QSignalSpy more(&toolbar, &ScriptToolbar::moreOptionsRequested);
    QTest::mouseClick(b("statistics"), Qt::LeftButton);
    QTest::mouseClick(b("moreOptions"), Qt::LeftButton);
    EXPECT_EQ(statistics.count(), 1);
    EXPECT_EQ(more.count(), 1);
    EXPECT_EQ(b("statistics")->toolTip(), "Statistics");
    EXPECT_EQ(b("moreOptions")->toolTip(), "More options");
}

TEST_F(ScriptToolbarTest, LeftPartGoesInTheCompactLayout)
{
    toolbar.setBreadcrumb(QStringLiteral("Feature"), QStringLiteral("Draft 2"));
    EXPECT_EQ(toolbar.findChild<QLabel*>(QStringLiteral("breadcrumbProject"))->text(), "Feature");
    EXPECT_EQ(toolbar.findChild<QLabel*>(QStringLiteral("breadcrumbScript"))->text(), "Draft 2");
    auto* spinner = toolbar.findChild<QWidget*>(QStringLiteral("savingSpinner"));
    EXPECT_TRUE(spinner->isHidden());
    toolbar.setSaving(true);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_FALSE(toolbar.leftPart()->isHidden());
    toolbar.setCompact(true);
    EXPECT_TRUE(toolbar.leftPart()->isHidden());
    EXPECT_FALSE(b("toggleFocusMode")->isHidden()) << "the mode buttons stay";
}

} // namespace
