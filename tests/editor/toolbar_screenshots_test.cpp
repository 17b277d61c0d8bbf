#include "editor/ui/formatting_toolbar.h"
#include "editor/ui/script_toolbar.h"

#include "app/ui/theme.h"

#include <QApplication>
#include <QDir>

#include "toolbar_widgets_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Pictures of both toolbars, wide and narrow, in both themes, for looking at; written only when
// LUMORA_SCREENSHOT_DIR names a folder, because the theme it applies stays for the rest of the run.
TEST(ToolbarScreenshots, BothToolbarsWideAndNarrowInBothThemes)
{
    const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set LUMORA_SCREENSHOT_DIR to write the pictures";
    QDir().mkpath(dir);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    for (const ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*app, theme);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        test::ToolbarWidgets w;
        w.open({Block::makeElement("action", "Rain falls."), Block::makeElement("character", "anna")});
        w.ui.setPaginationEnabled(true);
        w.ui.setFocusModeEnabled(true);
        w.select(14, 14);
        FormattingToolbar formatting(w.ui, w.shortcuts, w.binder.actions());
        ScriptToolbar script(w.ui, w.shortcuts);
        script.setBreadcrumb(QStringLiteral("Your First Project"), QStringLiteral("Untitled Screenplay"));
        script.setVersionCount(7);
        for (const auto& [width, compact] : {std::pair{1300, false}, std::pair{900, false}, std::pair{420, true}}) {
            formatting.setCompact(compact);
            script.setCompact(compact);
            formatting.resize(width, formatting.sizeHint().height());
            script.resize(width, 48);
            formatting.show();
            script.show();
            // Label and scroll changes re-lay the rows out through posted layout requests; deliver
            // exactly those so the picture shows the settled bars.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString suffix = QStringLiteral("_%1_%2.png").arg(width).arg(name);
            ASSERT_TRUE(formatting.grab().save(dir + QStringLiteral("/formatting") + suffix));
            ASSERT_TRUE(script.grab().save(dir + QStringLiteral("/script") + suffix));
        }
    }
}

} // namespace
