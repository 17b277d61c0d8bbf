#pragma once

#include "common/scheduler.h"
#include "kit/notifier.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QFrame;
class QVBoxLayout;

namespace lumora {

// The notification area: an overlay on its parent that stacks toasts at the top centre, newest at the
// bottom of the stack. Each toast goes by itself after a few seconds (errors stay a little longer) or
// when its close button is clicked. Only the stack's own rectangle covers the parent, so the rest of
// the window keeps its clicks. Time runs through the Scheduler, so tests move it by hand.
class ToastArea : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDismissMs = 4000;
    static constexpr qint64 kErrorDismissMs = 6000;
    static constexpr int kMaxToasts = 4; // a fifth pushes the oldest out
    static constexpr int kTopMargin = 16;
    static constexpr int kToastWidth = 380;

    ToastArea(QWidget* parent, Scheduler& scheduler);
    ~ToastArea() override;

    // Shows every toast the notifier reports while both live.
    void connectTo(Notifier& notifier);
    void showToast(ToastKind kind, const QString& text);
    // A toast with a bold title, the description under it and, when given, an action button that runs
    // the action and closes the toast.
    void showDetailed(const Toast& toast);
    void dismissAll();

    // The toasts on screen, oldest first (a QFrame with property "toast" = "info"/"success"/"error").
    QList<QFrame*> toasts() const { return m_toasts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The close button's tip, and the toast's own texts when it knows how to word them again.
    void retranslate(QFrame* toast);
    void dismiss(QFrame* toast);
    void relayout();

    Scheduler& m_scheduler;
    QVBoxLayout* m_layout = nullptr;
    QList<QFrame*> m_toasts;
    QHash<QFrame*, TimerId> m_timers;
    QHash<QFrame*, Toast> m_retranslators;
    QPointer<Notifier> m_notifier; // the one connected, asked how a toast it sends is worded again // the toasts on screen that follow a language change
};

} // namespace lumora
