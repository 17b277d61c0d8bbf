/*
 * Carries window state between live QWindows and the saved records, converting between Qt's
 * logical pixels and the physical pixels the records use. Restoring goes from a record through a
 * plan to calls on the window. Recording goes the other way: the event filter marks moves and
 * resizes as pending, a queued flush observes the settled window, and the matching rule updates
 * the record under the mutex. A close request flushes first and then records at once. Signals are
 * emitted after the mutex is released, and changes stay in memory until save is called.
 */
#include "shell/window_state_keeper.h"

#include "common/log.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>

namespace lumora {

namespace {

const QString TAG = QStringLiteral("Window State");

// Scales the origin as well as the size: a screen at (1280, 0) of 1920x1080 with ratio 1.5 becomes
// (1920, 0) of 2880x1620.
QRect physicalGeometry(const QScreen* screen)
{
    const QRect g = screen->geometry();
    const qreal dpr = screen->devicePixelRatio();
    return QRect(QPoint(qRound(g.x() * dpr), qRound(g.y() * dpr)),
                 QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)));
}

// The ratio of the monitor holding point, else of the primary monitor.
qreal ratioAt(std::optional<QPoint> point)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (point) {
        for (const QScreen* screen : screens) {
            if (physicalGeometry(screen).contains(*point))
                return screen->devicePixelRatio();
        }
    }
    // Also reached when the point lies on no screen; with no screen at all the ratio is 1.0, so
    // callers can divide by it.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

} // namespace

QList<QRect> connectedMonitors()
{
    QList<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.append(physicalGeometry(screen));
    return monitors;
}

LogicalPlacement logicalPlacement(const WindowStatePlan& plan)
{
    // The position picks the ratio for both values; a plan without a position uses the primary
    // monitor's. At ratio 1.5, a size of 1200x800 becomes 800x533.
    const qreal dpr = ratioAt(plan.outerPosition);
    LogicalPlacement placement;
    if (plan.outerPosition)
        placement.framePosition = QPoint(qRound(plan.outerPosition->x() / dpr), qRound(plan.outerPosition->y() / dpr));
    // The lower bound of 1 keeps a tiny size from rounding to zero: 1 physical pixel at ratio 3
    // would give 0.
    if (plan.innerSize)
        placement.size = QSize(std::max(1, qRound(plan.innerSize->width() / dpr)),
                               std::max(1, qRound(plan.innerSize->height() / dpr)));
    return placement;
}

// Only builds the path; the folder is created when the file is written.
QString WindowStateKeeper::defaultFilePath(const QString& bundleIdentifier)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(bundleIdentifier + QLatin1Char('/') + defaultFileName());
}

WindowStateKeeper::WindowStateKeeper(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_records(window_state_file::read(filePath))
{
}

// Returns a copy, so the caller holds nothing that a later event could change.
std::optional<WindowStateRecord> WindowStateKeeper::record(const QString& label) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_records.find(label);
    if (it == m_records.end())
        return std::nullopt;
    return it->second;
}

WindowStateRecords WindowStateKeeper::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::optional<WindowStatePlan> WindowStateKeeper::restorePlan(const QString& label) const
{
    // record() takes and releases the mutex itself. The mutex is not recursive, so this method
    // must not hold it around that call.
    const std::optional<WindowStateRecord> saved = record(label);
    if (!saved)
        return std::nullopt;
    return window_state::planRestore(*saved, connectedMonitors());
}

void WindowStateKeeper::attach(QWindow* window, const QString& label)
{
    // Restoring comes before tracking, so that events sent while the plan is applied do not pass
    // through the filter. A label without a record leaves the window as it is.
    if (const std::optional<WindowStatePlan> plan = restorePlan(label))
        applyPlan(window, *plan);
    track(window, label);
}

void WindowStateKeeper::track(QWindow* window, const QString& label)
{
    // A window already tracked keeps its first label; a second call with another label changes
    // nothing.
    if (!window || m_labels.contains(window))
        return;
    m_labels.insert(window, label);
    // By the time destroyed is emitted only the QObject part is left, which is why both hashes are
    // keyed by QObject pointer. Dropping the entries also keeps a later window at the same address
    // from inheriting them.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) {
        m_labels.remove(gone);
        m_pending.remove(gone);
    });
    window->installEventFilter(this);
    std::lock_guard lock(m_mutex);
    // An existing record is kept as it is until an event changes it.
    if (m_records.find(label) == m_records.end())
        m_records[label] = window_state::recordFromWindow(observe(window));
}

bool WindowStateKeeper::save() const
{
    QString error;
    // records() hands over a copy, so the mutex is not held during the disk write.
    if (window_state_file::write(m_filePath, records(), &error))
        return true;
    log::warn(TAG, QStringLiteral("Cannot write %1: %2").arg(m_filePath, error));
    return false;
}

void WindowStateKeeper::applyPlan(QWindow* window, const WindowStatePlan& plan)
{
    // A frame position only means something once the native window knows its frame; before that
    // Qt 6.4 may drop the frame offset (the offscreen platform does).
    if (!window->handle())
        window->create();
    const LogicalPlacement placement = logicalPlacement(plan);
    // Decoration is settled before the position, because the frame is part of what
    // setFramePosition places.
    window->setFlag(Qt::FramelessWindowHint, !plan.decorated);
    if (placement.framePosition)
        window->setFramePosition(*placement.framePosition);
    if (placement.size)
        window->resize(*placement.size);
    Qt::WindowStates states = window->windowStates();
    // Maximised is only ever added here, whereas fullscreen is set or cleared to match the plan.
    // Likewise, a plan that does not show the window does not hide it either.
    if (plan.maximize)
        states |= Qt::WindowMaximized;
    states.setFlag(Qt::WindowFullScreen, plan.fullscreen);
    window->setWindowStates(states);
    if (plan.show)
        window->setVisible(true);
}

WindowObservation WindowStateKeeper::observe(const QWindow* window)
{
    const qreal dpr = window->devicePixelRatio();
    const QSize size = window->size();
    // The position includes the frame but the size does not, matching what the records hold.
    const QPoint position = window->framePosition();
    const Qt::WindowStates states = window->windowStates();
    WindowObservation o;
    o.innerSize = QSize(qRound(size.width() * dpr), qRound(size.height() * dpr));
    o.outerPosition = QPoint(qRound(position.x() * dpr), qRound(position.y() * dpr));
    o.maximized = states.testFlag(Qt::WindowMaximized);
    o.minimized = states.testFlag(Qt::WindowMinimized);
    o.fullscreen = states.testFlag(Qt::WindowFullScreen);
    o.visible = window->isVisible();
    o.decorated = !window->flags().testFlag(Qt::FramelessWindowHint);
    return o;
}

bool WindowStateKeeper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter returns false on each path, so it only listens and the window still receives its
    // events.
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Close)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !m_labels.contains(watched))
        return false;
    if (type == QEvent::Move) {
        schedule(window, PendingMove);
        return false;
    }
    if (type == QEvent::Resize) {
        schedule(window, PendingResize);
        return false;
    }
    // Pending moves and resizes go into the record first, so the close rule works on an up-to-date
    // one. The queued call that arrives later finds nothing pending and does nothing.
    flush(window);
    const QString label = m_labels.value(window);
    {
        const WindowObservation now = observe(window);
        std::lock_guard lock(m_mutex);
        window_state::recordCloseRequest(m_records[label], now);
    }
    Q_EMIT recordChanged(label);
    return false;
}

void WindowStateKeeper::schedule(QWindow* window, int what)
{
    // A first access inserts 0, meaning nothing is scheduled. A move followed by a resize in the
    // same turn gives 1 | 2 = 3 and a single queued flush.
    int& pending = m_pending[window];
    const bool scheduled = pending != 0;
    pending |= what;
    if (scheduled)
        return;
    QMetaObject::invokeMethod(
        this, [this, guarded = QPointer<QWindow>(window)] {
            // The window may be deleted before the queued call runs; the QPointer is null by then.
            if (guarded)
                flush(guarded);
        },
        Qt::QueuedConnection);
}

void WindowStateKeeper::flush(QWindow* window)
{
    // take clears the entry, so the next event schedules a new flush.
    const int pending = m_pending.take(window);
    const auto label = m_labels.constFind(window);
    if (pending == 0 || label == m_labels.cend())
        return;
    // Observed now rather than when the event came in, so the size and the state flags describe
    // the same moment.
    const WindowObservation now = observe(window);
    {
        std::lock_guard lock(m_mutex);
        WindowStateRecord& record = m_records[*label];
        if (pending & PendingMove)
            window_state::recordMove(record, now.outerPosition, now.minimized);
        if (pending & PendingResize)
            window_state::recordResize(record, now.innerSize, now.maximized, now.minimized);
    }
    // Emitted outside the lock, so a slot may call record() or save() without deadlocking.
    Q_EMIT recordChanged(*label);
}

} // namespace lumora
