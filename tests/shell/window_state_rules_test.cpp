/*
 * Replays move, resize and close events against a window record, and turns saved records into
 * restore plans for a given set of monitors. Event rows hold a start record, steps and an expected
 * record; run applies the steps in order and the whole record is compared. Restore rows feed
 * planRestore and compare the planned position, size and maximised flag. Both tables feed
 * parameterised suites, so a row is reported as its own named test. The small builders keep a row
 * down to the values that matter to its rule.
 */
#include "shell/window_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace lumora;
namespace ws = lumora::window_state;

namespace {

enum class Event { Move, Resize, Close };

struct Step {
    Event event;
    WindowObservation window;
};

WindowObservation normal(QPoint position, QSize size)
{
    WindowObservation w;
    w.outerPosition = position;
    w.innerSize = size;
    w.visible = true;
    return w;
}

WindowObservation maximized(QPoint position, QSize size)
{
    WindowObservation w = normal(position, size);
    w.maximized = true;
    return w;
}

WindowObservation minimized(QPoint position, QSize size)
{
    WindowObservation w = normal(position, size);
    w.minimized = true;
    return w;
}

// The last pair is the previous position, which a record needs to find its way back from a
// maximised place. Visible is set because normal() observes a visible window, so captured and
// expected records agree on it.
WindowStateRecord record(std::uint32_t w, std::uint32_t h, int x, int y, int prevX, int prevY)
{
    WindowStateRecord r;
    r.width = w;
    r.height = h;
    r.x = x;
    r.y = y;
    r.prev_x = prevX;
    r.prev_y = prevY;
    r.visible = true;
    return r;
}

// "a move while minimised" -> "AMoveWhileMinimised", as parameterised test names must be.
std::string caseName(const char* name)
{
    // Names that differ only in which separators they use give the same result, and GoogleTest
    // rejects duplicate test names in a suite.
    std::string out;
    bool upper = true;
    for (const char* c = name; *c; ++c) {
        // The casts to unsigned char matter because isalnum and toupper are undefined for negative
        // values other than EOF, which a plain char may hold.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            out += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return out;
}

// Each event hands over just what its rule may look at. A move passes the minimised flag but not
// the maximised one, so a move caused by maximising is recorded like another move and pushes the
// unmaximised place into the previous position.
void run(WindowStateRecord& r, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.event) {
        case Event::Move: ws::recordMove(r, s.window.outerPosition, s.window.minimized); break;
        case Event::Resize: ws::recordResize(r, s.window.innerSize, s.window.maximized, s.window.minimized); break;
        case Event::Close: ws::recordCloseRequest(r, s.window); break;
        }
    }
}

struct EventCase {
    const char* name;
    WindowStateRecord start;
    std::vector<Step> steps;
    WindowStateRecord expected;
};

// Works on its own copy, so the shared start record stays as it is.
WindowStateRecord maximizedRecord(WindowStateRecord r)
{
    r.maximized = true;
    return r;
}

WindowStateRecord frameless(WindowStateRecord r)
{
    r.decorated = false;
    return r;
}

const QSize screen(1920, 1080);
// Must stand before the tables that copy it, since objects in one file are initialised in order of
// definition.
const WindowStateRecord start = record(800, 600, 10, 20, 10, 20);

// The maximised row shows how the rules combine. The resize stores 900x700 and the move to 100, 80
// shifts 10, 20 into the previous position. Maximising moves to 0, 0, which makes 100, 80 the
// previous one, and its resize is ignored. The second move to 0, 0 changes nothing; otherwise it
// would replace 100, 80 with 0, 0 and lose the place to return to.
const EventCase eventCases[] = {
    {"a move makes the old position the previous one", start,
     {{Event::Move, normal({30, 40}, {800, 600})}},
     record(800, 600, 30, 40, 10, 20)},
    {"a move while minimised is ignored", start,
     {{Event::Move, minimized({-32000, -32000}, {800, 600})}},
     start},
    {"a move to the same place keeps the previous position", record(800, 600, 10, 20, 5, 5),
     {{Event::Move, normal({10, 20}, {800, 600})}},
     record(800, 600, 10, 20, 5, 5)},
    {"a resize stores the inner size", start,
     {{Event::Resize, normal({10, 20}, {1024, 700})}},
     record(1024, 700, 10, 20, 10, 20)},
    {"a resize while maximised or minimised is ignored", start,
     {{Event::Resize, maximized({0, 0}, screen)}, {Event::Resize, minimized({10, 20}, {160, 28})}},
     start},
    {"a zero dimension is never stored", start,
     {{Event::Resize, normal({10, 20}, {0, 600})}, {Event::Resize, normal({10, 20}, {800, 0})},
      {Event::Close, normal({10, 20}, {0, 0})}},
     start},
    {"closing a normal window captures its size, position and flags", start,
     {{Event::Close, [] {
          // A lambda called on the spot, because the builder takes no decorated flag and the row
          // also checks that closing copies it.
          WindowObservation w = normal({50, 60}, {900, 650});
          w.decorated = false;
          return w;
      }()}},
     frameless(record(900, 650, 50, 60, 10, 20))},
    {"closing while maximised keeps the last unmaximised size", start,
     {{Event::Resize, normal({10, 20}, {900, 700})}, {Event::Move, normal({100, 80}, {900, 700})},
      {Event::Move, maximized({0, 0}, screen)}, {Event::Resize, maximized({0, 0}, screen)},
      {Event::Move, maximized({0, 0}, screen)}, {Event::Close, maximized({0, 0}, screen)}},
     maximizedRecord(record(900, 700, 0, 0, 100, 80))},
    {"quitting while minimised keeps the size and position from before", start,
     {{Event::Resize, normal({10, 20}, {900, 700})}, {Event::Move, normal({100, 80}, {900, 700})},
      {Event::Move, minimized({-32000, -32000}, {160, 28})}, {Event::Resize, minimized({-32000, -32000}, {160, 28})},
      {Event::Close, minimized({-32000, -32000}, {160, 28})}},
     record(900, 700, 100, 80, 10, 20)},
};

// GoogleTest finds this through the argument's namespace; without it a failing row would be
// printed as raw bytes.
void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowStateEvents : public testing::TestWithParam<EventCase> {};

TEST_P(WindowStateEvents, UpdateTheRecord)
{
    // A copy, because the parameter is const and run edits the record in place.
    WindowStateRecord r = GetParam().start;
    run(r, GetParam().steps);
    EXPECT_EQ(r, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, WindowStateEvents, testing::ValuesIn(eventCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(WindowStateRules, AWindowWithoutARecordIsCapturedWhole)
{
    WindowObservation w = normal({40, 50}, {1200, 800});
    w.fullscreen = true;
    const WindowStateRecord r = ws::recordFromWindow(w);
    // With no earlier place known, the previous position starts out equal to the current one, 40,
    // 50.
    WindowStateRecord expected = record(1200, 800, 40, 50, 40, 50);
    expected.fullscreen = true;
    EXPECT_EQ(r, expected);
    // A whole capture keeps a zero width, unlike a resize or a close; planRestore later leaves out
    // a size with a zero in it.
    EXPECT_EQ(ws::recordFromWindow(normal({0, 0}, {0, 800})).width, 0u);
}

// An empty optional means the plan must give no position or no size, not a zero one.
struct RestoreCase {
    const char* name;
    WindowStateRecord saved;
    QList<QRect> monitors;
    std::optional<QPoint> position;
    std::optional<QSize> size;
};

// Side by side: the first covers x from 0 to 1919, the second from 1920 to 4479.
const QList<QRect> twoMonitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};

// Partial overlap is enough to keep a position: at x -850 a 900 wide window still shows 50 pixels.
// At y -800 a 700 high one ends at -100, above both monitors, so the position is dropped and the
// size kept. The maximised row is planned at its previous position 300, 200 and not at 1920, 0.
const RestoreCase restoreCases[] = {
    {"on the first monitor", record(900, 700, 100, 80, 0, 0), twoMonitors, QPoint(100, 80), QSize(900, 700)},
    {"on the second monitor", record(900, 700, 3000, 200, 0, 0), twoMonitors, QPoint(3000, 200), QSize(900, 700)},
    {"partly off the left edge", record(900, 700, -850, 10, 0, 0), twoMonitors, QPoint(-850, 10), QSize(900, 700)},
    {"on a monitor since disconnected", record(900, 700, 5000, 100, 0, 0), twoMonitors, std::nullopt, QSize(900, 700)},
    {"above every monitor", record(900, 700, 100, -800, 0, 0), twoMonitors, std::nullopt, QSize(900, 700)},
    {"with no monitor at all", record(900, 700, 0, 0, 0, 0), {}, std::nullopt, QSize(900, 700)},
    {"maximised: over its unmaximised place", maximizedRecord(record(900, 700, 1920, 0, 300, 200)), twoMonitors,
     QPoint(300, 200), QSize(900, 700)},
    {"with a zero size in the file", record(0, 700, 100, 80, 0, 0), twoMonitors, QPoint(100, 80), std::nullopt},
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowStateRestore : public testing::TestWithParam<RestoreCase> {};

TEST_P(WindowStateRestore, PlacesTheWindowOnlyOnAConnectedMonitor)
{
    const RestoreCase& c = GetParam();
    const WindowStatePlan plan = ws::planRestore(c.saved, c.monitors);
    EXPECT_EQ(plan.outerPosition, c.position) << c.name;
    EXPECT_EQ(plan.innerSize, c.size) << c.name;
    EXPECT_EQ(plan.maximize, c.saved.maximized) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rules, WindowStateRestore, testing::ValuesIn(restoreCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(WindowStateRules, FlagsAreRestoredWhereverTheWindowWas)
{
    // 9000, 9000 lies outside both monitors, so the position is dropped while the flags must still
    // come through.
    WindowStateRecord saved = record(900, 700, 9000, 9000, 0, 0);
    saved.decorated = false;
    saved.fullscreen = true;
    saved.visible = true;
    const WindowStatePlan plan = ws::planRestore(saved, twoMonitors);
    EXPECT_FALSE(plan.outerPosition);
    EXPECT_FALSE(plan.decorated);
    EXPECT_TRUE(plan.fullscreen);
    EXPECT_TRUE(plan.show);
    EXPECT_FALSE(plan.maximize);

    saved.visible = false;
    EXPECT_FALSE(ws::planRestore(saved, twoMonitors).show);
}

} // namespace
