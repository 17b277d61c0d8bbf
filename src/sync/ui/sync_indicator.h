#pragma once

#include "sync/sync_status_poller.h"
#include "sync/ui/sync_queue_list.h"

#include <QToolButton>

#include <functional>

namespace lumora {

// The sync state beside the user menu: an icon in the status's colour with its label as tooltip, and
// beside it the label with the count while items are failed or pending ("3 failed", "2 pending"), or
// the count alone where the header is too narrow for the words. Pressed by the guest it asks for the sign-in;
// otherwise it opens the queue list. Hidden while the user is being loaded. The poller, clock and
// scheduler outlive it.
class SyncIndicator : public QToolButton {
    Q_OBJECT
public:
    struct Dependencies {
        SyncStatusPoller& poller;
        const Clock& clock;
        Scheduler& scheduler;
        SyncQueueList::Loader loadRecent;
        std::function<void()> openSignIn;
        std::function<bool()> syncEnabled = [] { return true; };
    };

    explicit SyncIndicator(Dependencies deps, QWidget* parent = nullptr);

    void setUserLoading(bool loading);
    SyncIndicatorStatus status() const { return m_deps.poller.indicatorStatus(); }
    // Created on first use.
    SyncQueueList* queueList();

    // The colour of a status in the current theme: red for failures, muted otherwise.
    static QColor colourFor(SyncIndicatorStatus status);

    // What the indicator says with room to spare; text() may be the count alone.
    const QString& fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void refresh();
    void pressed();
    QSize hintFor(const QString& text) const;
    void fitText();

    Dependencies m_deps;
    SyncQueueList* m_list = nullptr;
    QString m_fullText;  // empty where the icon says it all
    QString m_shortText; // the count, or empty
};

} // namespace lumora
