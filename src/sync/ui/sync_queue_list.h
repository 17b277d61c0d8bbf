#pragma once

#include "common/scheduler.h"
#include "storage/sync_queue_item.h"

#include <QFrame>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumora {

// The drop-down of the sync indicator: the newest queue items (operation in its colour, table, how
// long ago, document id, error, retries), or a note when there is nothing to show. It reads the
// items each time it opens, on the next turn of the event loop, so "Loading..." shows meanwhile.
// It changes nothing in the queue. The clock, the scheduler and the loader outlive the list.
class SyncQueueList : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kMaxListHeight = 500;

    // Nothing: the queue could not be read.
    using Loader = std::function<std::optional<std::vector<SyncQueueItem>>()>;
    struct Dependencies {
        const Clock& clock;
        Scheduler& scheduler;
        Loader load;
    };
    enum class State { Closed, Loading, Disabled, LoadFailed, Empty, Items };

    explicit SyncQueueList(Dependencies deps, QWidget* parent = nullptr);
    ~SyncQueueList() override;

    // Reads the items afresh. disconnected adds the offline note above them; without sync set up
    // the list says so instead of reading.
    void reload(bool disconnected, bool syncEnabled = true);
    // Pops up below the given point and reloads.
    void popupAt(const QPoint& globalPos, bool disconnected, bool syncEnabled = true);

    State state() const { return m_state; }
    const std::vector<SyncQueueItem>& items() const { return m_items; }
    // One frame per item shown, newest first (children named "queueOperation", "queueTable",
    // "queueTime", "queueDocumentId", "queueError", "queueRetries").
    QList<QFrame*> rows() const { return m_rows; }
    QLabel* noteLabel() const { return m_note; }
    QLabel* offlineLabel() const { return m_offline; }
    bool showsOffline() const { return m_disconnected; }

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void load();
    void render();
    void clearRows();
    int rowsHeight() const;
    QFrame* rowFor(const SyncQueueItem& item);
    void showNote(const QString& icon, const QString& text);

    Dependencies m_deps;
    State m_state = State::Closed;
    bool m_disconnected = false;
    TimerId m_pending = 0;
    std::vector<SyncQueueItem> m_items;
    QLabel* m_title = nullptr;
    QWidget* m_offlineRow = nullptr;
    QLabel* m_offline = nullptr;
    QLabel* m_noteIcon = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_noteBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QList<QFrame*> m_rows;
};

} // namespace lumora
