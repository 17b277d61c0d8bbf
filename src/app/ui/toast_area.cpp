/*
 * Stacks short-lived message frames over a parent widget and sizes itself to fit them. Messages
 * arrive from a connected notifier or by direct call, and showToast feeds showDetailed, which
 * builds the frame, starts its timer and places the area. The timer, the close button, the action
 * button and the limit on the stack all end in dismiss, which keeps the list, the timers and the
 * stored texts in step. Resizing the parent or changing the language measures the stack again.
 */
#include "app/ui/toast_area.h"

#include "editor/scene_colors.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kSideMargin = 16;
constexpr int kSpacing = 8;
constexpr int kIconSize = 18;

QString kindName(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Success:
        return QStringLiteral("success");
    case ToastKind::Error:
        return QStringLiteral("error");
    case ToastKind::Warning:
        return QStringLiteral("warning");
    case ToastKind::Info:
        break;
    }
    return QStringLiteral("info");
}

// The theme's colours are read at the call, so a pixmap already handed out keeps the colours it
// was drawn with.
QPixmap kindIcon(ToastKind kind, qreal dpr)
{
    const ThemeTokens& t = Theme::instance().tokens();
    switch (kind) {
    case ToastKind::Success:
        return icons::pixmap(QStringLiteral("check_circle"), kIconSize, t.success, dpr);
    case ToastKind::Error:
        return icons::pixmap(QStringLiteral("error_outline"), kIconSize, t.destructive, dpr);
    case ToastKind::Warning:
        return icons::pixmap(QStringLiteral("warning"), kIconSize, SceneColors::swatch(QStringLiteral("amber")), dpr);
    case ToastKind::Info:
        break;
    }
    return icons::pixmap(QStringLiteral("info_outline"), kIconSize, t.mutedText, dpr);
}

} // namespace

ToastArea::ToastArea(QWidget* parent, Scheduler& scheduler) : QWidget(parent), m_scheduler(scheduler)
{
    Q_ASSERT(parent);
    setObjectName(QStringLiteral("toastArea"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Room for the shadow around each toast.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 8, 8);
    m_layout->setSpacing(kSpacing);
    // The filter on the parent is how the area learns of resizes and of new sibling widgets.
    parent->installEventFilter(this);
    hide();
}

// A window's members (its scheduler among them) die before its child widgets, so the area never calls
// the scheduler on the way out; a dismissal still pending finds the area gone and does nothing.
ToastArea::~ToastArea() = default;

// Call this once per notifier: a second call with the same one would connect the signals again and
// show each toast twice.
void ToastArea::connectTo(Notifier& notifier)
{
    m_notifier = &notifier;
    connect(&notifier, &Notifier::toast, this, &ToastArea::showToast);
    connect(&notifier, &Notifier::detailedToast, this, &ToastArea::showDetailed);
}

void ToastArea::showToast(ToastKind kind, const QString& text)
{
    Toast toast{kind, text, {}, {}, {}, {}};
    // The rewording function is fetched now and kept in the lambda, so this toast can renew its
    // title later without asking the notifier again.
    if (m_notifier && m_notifier->rewording())
        toast.retranslate = [again = m_notifier->rewording()](Toast& t) { t.title = again(); };
    showDetailed(toast);
}

void ToastArea::showDetailed(const Toast& t)
{
    const ToastKind kind = t.kind;
    const QString& text = t.title;
    // Makes room before adding: with 4 toasts up, one is dismissed, leaving 3, and the new one
    // brings the stack back to 4.
    while (m_toasts.size() >= kMaxToasts)
        dismiss(m_toasts.constFirst());

    auto* toast = new QFrame(this);
    toast->setProperty("toast", kindName(kind));
    toast->setAccessibleName(text);
    auto* row = new QHBoxLayout(toast);
    row->setContentsMargins(12, 10, 6, 10);
    row->setSpacing(10);

    auto* icon = new QLabel(toast);
    icon->setPixmap(kindIcon(kind, devicePixelRatioF()));
    icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new QLabel(text, toast);
    label->setObjectName(QStringLiteral("toastText"));
    label->setWordWrap(true);
    // Plain text keeps any markup in a message from being interpreted.
    label->setTextFormat(Qt::PlainText);
    texts->addWidget(label);
    // Only a toast with a description gets the second label and the bold title; retranslate relies
    // on the label's absence to tell the two forms apart.
    if (!t.description.isEmpty()) {
        QFont bold = label->font();
        bold.setWeight(QFont::DemiBold);
        label->setFont(bold);
        auto* description = new QLabel(t.description, toast);
        description->setObjectName(QStringLiteral("toastDescription"));
        description->setWordWrap(true);
        description->setTextFormat(Qt::PlainText);
        texts->addWidget(description);
        toast->setAccessibleName(text + QStringLiteral(": ") + t.description);
    }
    row->addLayout(texts, 1);
    if (!t.actionLabel.isEmpty() && t.action) {
        auto* action = new QPushButton(t.actionLabel, toast);
        action->setObjectName(QStringLiteral("toastAction"));
        row->addWidget(action, 0, Qt::AlignVCenter);
        // The action is copied because t is only a reference to the caller's toast. Dismissing
        // first is fine, since dismiss merely schedules the deletion and the clicked button still
        // exists while the action runs.
        connect(action, &QPushButton::clicked, this, [this, toast, run = t.action] {
            dismiss(toast);
            run();
        });
    }

    auto* close = new QToolButton(toast);
    close->setIcon(icons::icon(QStringLiteral("close")));
    close->setIconSize(QSize(14, 14));
    close->setObjectName(QStringLiteral("toastClose"));
    close->setCursor(Qt::PointingHandCursor);
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, [this, toast] { dismiss(toast); });

    auto* shadow = new QGraphicsDropShadowEffect(toast);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, Theme::instance().resolved() == ResolvedTheme::Dark ? 110 : 40));
    toast->setGraphicsEffect(shadow);

    // Must come before the call to retranslate, which looks the toast up here. Toasts without an
    // entry keep their texts and only have the close button's tip renewed.
    if (t.retranslate)
        m_retranslators.insert(toast, t);
    retranslate(toast);

    m_layout->addWidget(toast);
    toast->show(); // children added to a shown area stay hidden otherwise
    m_toasts.append(toast);
    // A positive duration of the toast's own wins. Otherwise an error gets 6000 ms and the other
    // kinds 4000 ms.
    const qint64 delay = t.durationMs > 0 ? t.durationMs : kind == ToastKind::Error ? kErrorDismissMs : kDismissMs;
    m_timers.insert(toast, m_scheduler.callAfter(delay, [area = QPointer<ToastArea>(this), toast] {
        if (!area)
            return;
        // This timer has already fired, so its entry goes first and dismiss finds nothing to
        // cancel.
        area->m_timers.remove(toast);
        area->dismiss(toast);
    }));
    relayout();
    show();
    raise();
}

void ToastArea::dismissAll()
{
    while (!m_toasts.isEmpty())
        dismiss(m_toasts.constFirst());
}

// The one way out for a toast. A toast no longer in the list is ignored, so a second dismissal
// before the frame is deleted does nothing.
void ToastArea::dismiss(QFrame* toast)
{
    if (!m_toasts.removeOne(toast))
        return;
    if (const auto it = m_timers.constFind(toast); it != m_timers.constEnd()) {
        m_scheduler.cancel(*it);
        m_timers.erase(it);
    }
    m_retranslators.remove(toast);
    // deleteLater leaves the frame alive until the event loop runs again, so it is taken out of
    // the layout and hidden now; otherwise relayout would still count its height.
    m_layout->removeWidget(toast);
    toast->hide();
    toast->deleteLater();
    if (m_toasts.isEmpty())
        hide();
    else
        relayout();
}

void ToastArea::relayout()
{
    const QWidget* host = parentWidget();
    const QMargins margins = m_layout->contentsMargins();
    // The wanted width is 380 plus the side margins of 8 each, 396, limited to the parent's width
    // less 32 and never under 120. A parent 1000 wide gives 396 at x 302; one 400 wide gives 368
    // at x 16.
    const int width = qMax(120, qMin(kToastWidth + margins.left() + margins.right(), host->width() - 2 * kSideMargin));
    m_layout->activate();
    // Wrapped labels grow taller as the area narrows, so the height is asked for this width. A
    // negative answer falls back to the size hint.
    int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : -1;
    if (height < 0)
        height = m_layout->totalSizeHint().height();
    setGeometry((host->width() - width) / 2, kTopMargin, width, height);
}

void ToastArea::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    for (QFrame* toast : std::as_const(m_toasts))
        retranslate(toast);
    // New wording may wrap to a different number of lines, so the area is measured again.
    if (!m_toasts.isEmpty())
        relayout();
}

void ToastArea::retranslate(QFrame* toast)
{
    auto* close = toast->findChild<QToolButton*>(QStringLiteral("toastClose"));
    close->setToolTip(i18n::text(QStringLiteral("common"), QStringLiteral("close")));
    close->setAccessibleName(close->toolTip());
    const auto it = m_retranslators.find(toast);
    if (it == m_retranslators.end())
        return;
    // Rewrites the stored toast in place; the widgets are then filled from it. Labels and buttons
    // are only updated, never created, so the toast keeps the parts showDetailed gave it.
    it->retranslate(*it);
    toast->findChild<QLabel*>(QStringLiteral("toastText"))->setText(it->title);
    toast->setAccessibleName(it->title);
    if (auto* description = toast->findChild<QLabel*>(QStringLiteral("toastDescription"))) {
        description->setText(it->description);
        toast->setAccessibleName(it->title + QStringLiteral(": ") + it->description);
    }
    if (auto* action = toast->findChild<QPushButton*>(QStringLiteral("toastAction")))
        action->setText(it->actionLabel);
}

bool ToastArea::eventFilter(QObject* watched, QEvent* event)
{
    // An empty area can ignore the resize, because showDetailed calls relayout when the next toast
    // arrives.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_toasts.isEmpty())
        relayout();
    // Widgets added to the parent later would cover the stack.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && !m_toasts.isEmpty())
        raise();
    return QWidget::eventFilter(watched, event);
}

} // namespace lumora
