/*
 * Lets the writer add, edit, recolour or delete a comment in a floating box. present() fills the
 * box from the controller's current note and shows it; typing, swatch clicks and saving changes
 * then go through refresh(), which derives the widget states anew. Saving, recolouring and
 * deleting are passed to the controller, while cancelling closes the input in the store. The
 * application-wide event filter and focus timer started by present() end in hideEvent().
 */
#include "editor/ui/comment_box.h"

#include "editor/comment_controller.h"
#include "editor/scene_colors.h"
#include "editor/script_store.h"
#include "editor/ui/comment_author_header.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kSwatchColumns = 9;

// A colour choice of the box: a 40 x 20 rounded bar, ringed when it is the current colour.
class ColorSwatch : public QToolButton {
public:
    ColorSwatch(const QString& color, QWidget* parent) : QToolButton(parent), m_color(color)
    {
        setFixedSize(40, 20);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which paintEvent() needs because its colour depends
        // on underMouse().
        setAttribute(Qt::WA_Hover);
        setCheckable(true);
        setToolTip(color);
        setObjectName(QStringLiteral("swatch-") + color);
        setAccessibleName(color);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 40 x 20 button leaves a 35 x 15 bar, so the ring fits around it.
        const QRectF bar = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(SceneColors::swatch(m_color, underMouse()));
        p.drawRoundedRect(bar, 4, 4);
        if (isChecked()) {
            p.setPen(QPen(Theme::instance().tokens().text, 1.5));
            p.setBrush(Qt::NoBrush);
            // Half of the 1.5 wide pen is 0.75, so this inset puts the ring's outer edge exactly
            // on the widget's edge. Its inner edge lies at 1.5, one pixel short of the bar at 2.5.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
    }

private:
    QString m_color;
};

// Key_Return is the main key and Key_Enter the one on the keypad; either saves with a modifier,
// while a plain press remains a line break in the text.
bool isSaveKey(const QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Qt maps Cmd to ControlModifier on macOS; the Meta key stands for Cmd elsewhere.
    return enter && (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

CommentBox::CommentBox(CommentController& controller, ScriptStore& store, Scheduler& scheduler, QWidget* parent)
    : QFrame(parent), m_controller(controller), m_store(store), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("commentBox"));
    setProperty("card", true);
    setFixedWidth(Width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    m_header = new CommentAuthorHeader(this);
    column->addWidget(m_header);
    auto* swatches = new QWidget(this);
    buildSwatches(swatches);
    column->addWidget(swatches);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("commentText"));
    m_text->setPlaceholderText(QStringLiteral("Add a comment..."));
    // Room for a few lines; a longer note scrolls inside.
    m_text->setFixedHeight(MinTextHeight + 16);
    // Tab moves on to the next control instead of entering a tab character in the note.
    m_text->setTabChangesFocus(true);
    m_text->installEventFilter(this);
    column->addWidget(m_text);
    column->addWidget(buildFooter());
    connect(m_text, &QPlainTextEdit::textChanged, this, &CommentBox::refresh);
    connect(&m_controller, &CommentController::savingChanged, this, &CommentBox::refresh);
    // An explicit hide keeps the box from appearing along with its parent; it waits for present().
    hide();
}

CommentBox::~CommentBox()
{
    // The timer's callback captures this box, so it must not outlive it. The scheduler therefore
    // has to live longer than the box.
    m_scheduler.cancel(m_focusTimer);
    qApp->removeEventFilter(this);
}

void CommentBox::buildSwatches(QWidget* holder)
{
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    const QStringList& names = SceneColors::names();
    for (int i = 0; i < names.size(); ++i) {
        const QString color = names[i];
        auto* swatch = new ColorSwatch(color, holder);
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            m_controller.changeColor(color);
            // The click itself toggles a checkable button, so clicking the current colour would
            // drop its ring; refresh() sets the checks again from the store.
            refresh();
        });
        m_swatches.insert(color, swatch);
        // Fills row by row: with 9 columns, index 8 ends row 0 and index 10 lands in row 1, column
        // 1.
        grid->addWidget(swatch, i / kSwatchColumns, i % kSwatchColumns);
    }
    // Columns 0 to 8 hold swatches; the empty column after them takes the spare width, so the
    // swatches stay together on the left.
    grid->setColumnStretch(kSwatchColumns, 1);
}

QWidget* CommentBox::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_delete = new QToolButton(footer);
    m_delete->setObjectName(QStringLiteral("commentDelete"));
    m_delete->setIcon(icons::icon(QStringLiteral("delete"), Theme::instance().tokens().destructive));
    m_delete->setToolTip(QStringLiteral("Delete"));
    connect(m_delete, &QToolButton::clicked, this, [this] { m_controller.deleteNote(); });
    row->addWidget(m_delete);

    m_hint = new QWidget(footer);
    auto* hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(4);
    auto* press = new QLabel(QStringLiteral("Press"), m_hint);
    auto* key = new QLabel(QStringLiteral("Ctrl+Enter"), m_hint);
    auto* toSave = new QLabel(QStringLiteral("to save"), m_hint);
    press->setProperty("muted", true);
    key->setProperty("badge", true);
    key->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toSave->setProperty("muted", true);
    for (QLabel* l : {press, key, toSave})
        hint->addWidget(l, 0, Qt::AlignVCenter);
    row->addWidget(m_hint);
    row->addStretch(1);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setObjectName(QStringLiteral("commentCancel"));
    m_cancel->setProperty("variant", "ghost");
    connect(m_cancel, &QPushButton::clicked, this, &CommentBox::closeBox);
    row->addWidget(m_cancel);
    m_save = new QPushButton(footer);
    m_save->setObjectName(QStringLiteral("commentSave"));
    m_save->setProperty("variant", "primary");
    connect(m_save, &QPushButton::clicked, this, &CommentBox::saveNow);
    row->addWidget(m_save);
    return footer;
}

void CommentBox::present()
{
    const Record* note = m_controller.editingNote();
    m_header->setVisible(note != nullptr);
    if (note)
        m_header->showNote(*note, m_scheduler.nowMs());
    // A new comment has no note and starts empty, which also removes text left from an earlier use
    // of the box.
    m_text->setPlainText(note ? stringField(*note, "content") : QString());
    m_text->moveCursor(QTextCursor::End);
    const bool own = m_controller.canEditText();
    m_delete->setVisible(m_controller.canDelete());
    m_hint->setVisible(own);
    m_save->setVisible(own);
    // Runs before adjustSize() because it sets the save button's text, which affects the layout.
    refresh();
    adjustSize();
    show();
    raise();
    // Starts the period in which eventFilter() ignores presses outside the box.
    m_openedAt = m_scheduler.nowMs();
    // Watches the whole application, since presses outside the box never reach the box itself. Qt
    // moves a filter that is already installed, so presenting twice does not double it.
    qApp->installEventFilter(this);
    // Presenting again replaces the earlier focus request, leaving one at most.
    m_scheduler.cancel(m_focusTimer);
    m_focusTimer = m_scheduler.callAfter(FocusDelayMs, [this] {
        if (isVisible())
            m_text->setFocus(Qt::OtherFocusReason);
    });
}

void CommentBox::refresh()
{
    const FloatingCommentInput& input = m_store.floatingCommentInput();
    // setChecked() does not emit clicked, so updating the rings here cannot trigger changeColor()
    // again.
    for (auto it = m_swatches.cbegin(); it != m_swatches.cend(); ++it)
        it.value()->setChecked(it.key() == input.color);
    const bool saving = m_controller.isSaving();
    m_text->setReadOnly(saving || !m_controller.canEditText());
    // Saving takes precedence over the choice between "Update" for an existing note and "Add" for
    // a new one.
    m_save->setText(saving ? QStringLiteral("Saving...") : input.editingNoteId ? QStringLiteral("Update") : QStringLiteral("Add"));
    // Text of only spaces or line breaks trims to nothing and keeps the button disabled.
    m_save->setEnabled(!saving && !m_text->toPlainText().trimmed().isEmpty());
}

void CommentBox::saveNow()
{
    // Ctrl+Enter arrives here without going through the button, so the button's state is checked:
    // hidden means the text may not be edited, disabled means it is blank or already being saved.
    // The text is passed on untrimmed.
    if (m_save->isVisible() && m_save->isEnabled())
        m_controller.save(m_text->toPlainText());
}

void CommentBox::closeBox()
{
    // Only the store is told; this call does not hide the box itself.
    m_store.closeFloatingCommentInput();
}

bool CommentBox::eventFilter(QObject* watched, QEvent* event)
{
    // While the box is shown, this filter sits on both the application and the text field. The
    // application's runs first, and returning true stops the event there, so one key press saves
    // or closes once.
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isSaveKey(key)) {
            saveNow();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeBox();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // The application filter also sees events for objects that are not widgets, such as native
        // windows; the cast gives null for them and they are ignored.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Presses in other windows (a tooltip, a menu of the text area) are not outside the box.
        const bool sameWindow = widget && widget->window() == window();
        const bool inside = widget && (widget == this || isAncestorOf(widget));
        // A press sooner than ClickOutsideMs after present() leaves the box open. A later one
        // closes it but is not consumed, so it still reaches the widget that was pressed.
        if (sameWindow && !inside && m_scheduler.nowMs() - m_openedAt >= ClickOutsideMs)
            closeBox();
    }
    return QFrame::eventFilter(watched, event);
}

void CommentBox::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // A hidden box no longer needs to see the application's events, and a pending focus request
    // would come too late; present() sets up both again.
    qApp->removeEventFilter(this);
    m_scheduler.cancel(m_focusTimer);
}

} // namespace lumora
