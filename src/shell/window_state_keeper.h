#pragma once

#include "shell/window_state.h"
#include "shell/window_state_file.h"

#include <QHash>
#include <QObject>

#include <mutex>
#include <optional>

class QWindow;

namespace lumora {

// The connected monitors in physical pixels (logical geometry times each screen's pixel ratio).
QList<QRect> connectedMonitors();

// A plan's position and size in logical pixels, scaled by the ratio of the monitor the window lands on.
struct LogicalPlacement {
    std::optional<QPoint> framePosition;
    std::optional<QSize> size;
};
LogicalPlacement logicalPlacement(const WindowStatePlan& plan);

// Remembers the geometry and state flags of labelled windows between runs. It watches each tracked
// QWindow through an event filter (moves, resizes, close requests) on the window's thread, keeps one
// record per label behind one mutex, and writes every record to its file on save().
//
// Moves and resizes are recorded one event-loop turn late, once per batch of window-system events:
// the platform may deliver the geometry of a maximise before the state change that explains it (or
// a stale state change after it), and only the settled window tells a maximised size from a normal one.
class WindowStateKeeper : public QObject {
    Q_OBJECT
public:
    static QString defaultFileName() { return QStringLiteral(".window-state.json"); }
    // "<per-user configuration folder>/<bundle identifier>/.window-state.json"; honours XDG_CONFIG_HOME.
    static QString defaultFilePath(const QString& bundleIdentifier);

    // Reads the saved records; a missing or unreadable file leaves none.
    explicit WindowStateKeeper(const QString& filePath, QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }
    std::optional<WindowStateRecord> record(const QString& label) const;
    WindowStateRecords records() const;

    // How to restore label on the monitors connected now; empty when it has no record.
    std::optional<WindowStatePlan> restorePlan(const QString& label) const;

    // Restores label's saved state onto window, then tracks it. window must outlive nothing: the
    // keeper forgets it when it is destroyed.
    void attach(QWindow* window, const QString& label);
    // Tracks window without restoring (its owner applied restorePlan() itself). When label has no
    // record yet, the window's current state becomes its record.
    void track(QWindow* window, const QString& label);

    // Writes every record, replacing the file atomically. Logs and returns false on failure.
    bool save() const;

    static void applyPlan(QWindow* window, const WindowStatePlan& plan);
    static WindowObservation observe(const QWindow* window);

Q_SIGNALS:
    // After a record changed because of an event of its window.
    void recordChanged(const QString& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Pending { PendingMove = 1, PendingResize = 2 };
    void schedule(QWindow* window, int what);
    void flush(QWindow* window);

    QString m_filePath;
    mutable std::mutex m_mutex;
    WindowStateRecords m_records;
    // Main thread only: the tracked windows and the moves and resizes not yet recorded.
    QHash<QObject*, QString> m_labels;
    QHash<QObject*, int> m_pending;
};

} // namespace lumora
