#pragma once

#include "app/app_context.h"
#include "app/ui/app_frame.h"
#include "app/ui/main_window.h"
#include "common/scheduler.h"
#include "editor/script_store.h"
#include "state/ui_store.h"

#include <QSize>

#include <memory>

namespace lumora::test {

// One start of the program with its window, on virtual time. settle() lets settleMs pass: by default
// the script opening and delayed writes; journeys that wait for the write-back give more.
class Window {
public:
    explicit Window(ManualScheduler& scheduler, QSize size = {1200, 800}, qint64 settleMs = 1000)
        : m_scheduler(scheduler), m_settleMs(settleMs)
    {
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(AppContextOptions{&scheduler, {}}));
        window->resize(size);
        window->show();
        settle();
    }
    ~Window()
    {
        window.reset();
    }

    void settle() { m_scheduler.advance(m_settleMs); }
    void advance(qint64 ms) { m_scheduler.advance(ms); }
    void resize(int width)
    {
        window->resize(width, 800);
        settle();
    }

    UIStore& ui() { return window->context().uiStore(); }
    ScriptStore& script() { return window->context().scriptStore(); }
    AppFrame& frame() { return *window->frame(); }
    FrameLayout& desktop() { return *frame().desktopLayout(); }

    std::unique_ptr<MainWindow> window;

private:
    ManualScheduler& m_scheduler;
    qint64 m_settleMs;
};

} // namespace lumora::test
