/*
 * Turns pointer events on the editor's viewport into a hover card, an add button and requests to
 * the store for the comment box. A press on a marked run or a click on the add button writes the
 * store's input, and the store's change signal then presents, refreshes or hides the box. The card
 * and the button go away after a grace period, which lets the pointer travel onto them. Positions
 * start in document coordinates, lose the scroll offset to become viewport coordinates, and are
 * mapped to the window, the parent of the floating widgets.
 */
#include "editor/ui/comment_layer.h"

#include "editor/comment_controller.h"
#include "editor/document_binding.h"
#include "editor/editor_session.h"
#include "editor/screenplay_layout.h"
#include "editor/script_decorations.h"
#include "editor/script_store.h"
#include "editor/ui/comment_box.h"
#include "editor/ui/comment_hover_card.h"
#include "editor/ui/script_editor.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

namespace lumora {

namespace {

// Limits the add button alone: a marked run in another kind of block still gets its card and still
// opens on a press.
bool takesComments(const QTextBlock& block)
{
    const Block::Kind kind = DocumentBinding::kindOf(block);
    return kind == Block::Kind::ScriptParagraph || kind == Block::Kind::Paragraph || kind == Block::Kind::Outline;
}

// The add button tells the layer when the pointer is on it, so leaving the block for it keeps it.
class AddCommentButton : public QToolButton {
public:
    AddCommentButton(QWidget* parent, std::function<void(bool)> hovered) : QToolButton(parent), m_hovered(std::move(hovered))
    {
        setObjectName(QStringLiteral("addCommentButton"));
        setToolTip(QStringLiteral("Add comment"));
        setAccessibleName(QStringLiteral("Add comment"));
        setFixedSize(CommentLayer::AddButtonSize, CommentLayer::AddButtonSize);
        setIconSize(QSize(14, 14));
        setCursor(Qt::PointingHandCursor);
        setProperty("variant", "outline");
        // Half of the 22 px side gives a radius of 11 px, which makes the square button a circle.
        setStyleSheet(QStringLiteral("QToolButton { border-radius: %1px; padding: 0; }").arg(CommentLayer::AddButtonSize / 2));
        hide();
    }

protected:
    void enterEvent(QEnterEvent* e) override
    {
        QToolButton::enterEvent(e);
        m_hovered(true);
    }
    void leaveEvent(QEvent* e) override
    {
        QToolButton::leaveEvent(e);
        m_hovered(false);
    }

private:
    std::function<void(bool)> m_hovered;
};

} // namespace

CommentLayer::CommentLayer(ScriptEditor& editor, CommentController& controller, ScriptStore& store,
                           Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_editor(editor), m_controller(controller), m_store(store), m_scheduler(scheduler),
      m_marks(scheduler)
{
    QWidget* window = host();
    m_box = new CommentBox(controller, store, scheduler, window);
    m_card = new CommentHoverCard(window);
    m_addButton = new AddCommentButton(window, [this](bool on) {
        m_buttonHovered = on;
        if (!on)
            scheduleButtonHide();
    });
    m_addButton->setIcon(icons::icon(QStringLiteral("add_comment"), Theme::instance().tokens().mutedText));
    connect(m_addButton, &QToolButton::clicked, this, &CommentLayer::onAddClicked);
    connect(m_card, &CommentHoverCard::hoveredChanged, this, [this](bool on) {
        m_cardHovered = on;
        if (!on)
            scheduleCardHide();
    });
    connect(&m_marks, &CommentMarkPainter::repaintNeeded, m_editor.viewport(), qOverload<>(&QWidget::update));
    connect(&m_store, &ScriptStore::floatingCommentInputChanged, this, &CommentLayer::onInputChanged);
    connect(&m_editor, &ScriptEditor::sessionChanged, this, &CommentLayer::onSession);
    // The card and the button are placed in the window and do not move with the text, so a scroll
    // would leave them beside the wrong block.
    connect(m_editor.verticalScrollBar(), &QScrollBar::valueChanged, this, &CommentLayer::hideFloating);
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // go unnoticed.
    m_editor.viewport()->setMouseTracking(true);
    m_editor.viewport()->installEventFilter(this);
    // The signal reports later changes; a session the editor already has is taken over here.
    onSession(m_editor.session());
}

CommentLayer::~CommentLayer()
{
    // The pending callbacks capture this, so they must not fire after the layer is gone. The mark
    // painter set in onSession captures it too and is replaced by an empty one for the same
    // reason.
    m_scheduler.cancel(m_cardHide);
    m_scheduler.cancel(m_buttonHide);
    if (ScriptDecorations* decorations = m_editor.decorations())
        decorations->setMarkPainter({});
    m_editor.viewport()->removeEventFilter(this);
    // Deleting a child also removes it from its parent's list, so the window will not delete it a
    // second time.
    delete m_box;
    delete m_card;
    delete m_addButton;
}

QWidget* CommentLayer::host() const
{
    return m_editor.window();
}

// The open input belongs to the previous document, so it is closed before the controller is given
// the next one. A null session leaves the controller with no document and read-only.
void CommentLayer::onSession(EditorSession* session)
{
    m_store.closeFloatingCommentInput();
    hideFloating();
    if (!session) {
        m_controller.attachDocument(nullptr, true);
        return;
    }
    m_controller.attachDocument(&session->document(), session->isReadOnly());
    connect(session, &EditorSession::readOnlyChanged, this,
            [this, session](bool readOnly) { m_controller.attachDocument(&session->document(), readOnly); });
    if (ScriptDecorations* decorations = m_editor.decorations()) {
        decorations->setMarkPainter([this](QPainter* painter, const QTextBlock& block, const BlockFrame& frame) {
            // Worked out at each paint, so a palette change takes effect with the next repaint.
            // Lightness runs from 0 to 255, and a base colour below 128 counts as dark.
            m_marks.setDark(m_editor.palette().color(QPalette::Base).lightness() < 128);
            m_marks.paint(painter, block, frame);
        });
    }
    m_editor.viewport()->update();
}

// Switching off must restore the text cursor here, because onPointer returns early while the mode
// is off and would leave a pointing hand behind. The comment box stays, as it follows the store
// and not the mode.
void CommentLayer::setCommentingMode(bool enabled)
{
    m_marks.setEnabled(enabled);
    if (!enabled) {
        hideFloating();
        m_editor.viewport()->unsetCursor();
        m_editor.viewport()->setCursor(Qt::IBeamCursor);
    }
}

void CommentLayer::openForSelection()
{
    const QWidget* window = host();
    const QTextCursor selection = m_editor.textCursor();
    // selectedText() joins paragraphs with U+2029 instead of a newline, so a selection over
    // several blocks is converted to ordinary line breaks.
    m_store.openFloatingCommentInput(QPoint(window->width() / 2, window->height() / 3), std::nullopt,
                                     selection.selectedText().replace(QChar::ParagraphSeparator, u'\n'),
                                     std::nullopt);
}

// Viewport events are watched but not consumed: the base filter returns false, so the editor still
// receives them, and the result of onPress is not used.
bool CommentLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor.viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        onPointer(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        if (m_marks.isEnabled()) {
            // Moving onto the card or the button also leaves the viewport, since they lie over it
            // as children of the window. The hides are therefore scheduled, not immediate.
            m_marks.setHovered({});
            scheduleCardHide();
            scheduleButtonHide();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton)
            onPress(press->position().toPoint());
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

// cursorForPosition() gives the nearest block even for a point outside the text, so the point is
// checked against that block's slot. With a scroll of 300, a viewport y of 40 is 340 in the
// document. The bottom edge is excluded: a slot from 320 to 340 does not hold it, and one starting
// at 340 does.
QTextBlock CommentLayer::blockAt(const QPoint& viewportPos) const
{
    const ScreenplayLayout* layout = m_editor.screenplayLayout();
    if (!layout)
        return {};
    const QTextBlock block = m_editor.cursorForPosition(viewportPos).block();
    const qreal y = viewportPos.y() + m_editor.verticalScrollBar()->value();
    const QRectF slot = layout->blockFrame(block).slot;
    return slot.top() <= y && y < slot.bottom() ? block : QTextBlock();
}

std::optional<CommentRun> CommentLayer::runAt(const QTextBlock& block, const QPoint& viewportPos) const
{
    const ScreenplayLayout* layout = m_editor.screenplayLayout();
    if (!layout || !block.isValid())
        return std::nullopt;
    layout->blockBoundingRect(block); // lays the block out and places its lines
    const QPointF doc(viewportPos.x() + m_editor.horizontalScrollBar()->value(),
                      viewportPos.y() + m_editor.verticalScrollBar()->value());
    for (const CommentRun& run : CommentMarks::runsIn(block)) {
        for (const QRectF& r : CommentMarks::runRects(block, run)) {
            // One pixel of slack on each side: a rectangle from x 50 to 80 is hit from 49 to 81.
            // Where widened rectangles overlap, the earlier run wins.
            if (r.adjusted(-1, -1, 1, 1).contains(doc))
                return run;
        }
    }
    return std::nullopt;
}

QRect CommentLayer::runRect(const CommentRun& run) const
{
    const ScreenplayLayout* layout = m_editor.screenplayLayout();
    const QTextBlock block = m_editor.document()->findBlock(run.from);
    if (!layout || !block.isValid())
        return {};
    layout->blockBoundingRect(block);
    const QList<QRectF> rects = CommentMarks::runRects(block, run);
    if (rects.isEmpty())
        return {};
    // Rounds outwards, so that the whole run is covered: edges at 10.4 and 20.2 become 10 and 21.
    return rects.front()
        .translated(-m_editor.horizontalScrollBar()->value(), -m_editor.verticalScrollBar()->value())
        .toAlignedRect();
}

QPoint CommentLayer::toHost(const QPoint& viewportPos) const
{
    return m_editor.viewport()->mapTo(host(), viewportPos);
}

QPoint CommentLayer::belowRun(const CommentRun& run) const
{
    const QRect r = runRect(run);
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A run at top 100 with
    // height 20 has its bottom at 119, and the point lands at 128.
    return toHost(QPoint(r.left(), r.bottom() + 1 + GapPx));
}

void CommentLayer::onPointer(const QPoint& viewportPos)
{
    if (!m_marks.isEnabled() || !m_editor.session())
        return;
    const QTextBlock block = blockAt(viewportPos);
    const std::optional<CommentRun> run = runAt(block, viewportPos);
    m_editor.viewport()->setCursor(run ? Qt::PointingHandCursor : Qt::IBeamCursor);
    m_marks.setHovered(run ? run->commentId : QString());
    // With the box open, the cursor and the hovered mark still follow the pointer, but no card or
    // button appears.
    if (m_store.floatingCommentInput().isOpen)
        return;
    const Record* note = run ? m_store.findNoteByMark(run->commentId) : nullptr;
    if (note)
        showCard(*note, *run);
    else
        scheduleCardHide();
    if (block.isValid() && takesComments(block))
        showAddButton(block);
    else
        scheduleButtonHide();
}

// Opens the note of the pressed run for editing. A mark whose note the store cannot find counts as
// plain text.
bool CommentLayer::onPress(const QPoint& viewportPos)
{
    if (!m_marks.isEnabled() || !m_editor.session())
        return false;
    const std::optional<CommentRun> run = runAt(blockAt(viewportPos), viewportPos);
    const Record* note = run ? m_store.findNoteByMark(run->commentId) : nullptr;
    if (!note)
        return false;
    hideFloating();
    m_store.openFloatingCommentInput(belowRun(*run), recordId(*note), stringField(*note, "content"), std::nullopt,
                                     stringField(*note, "color"));
    return true;
}

void CommentLayer::showCard(const Record& note, const CommentRun& run)
{
    // The pointer is back on a run within the grace period, so the pending hide is dropped. The
    // content is filled again only for a hidden card or another note, while the position is worked
    // out on each move.
    m_scheduler.cancel(m_cardHide);
    if (m_card->isHidden() || m_card->noteId() != recordId(note))
        m_card->showNote(note, m_scheduler.nowMs());
    const QRect r = runRect(run);
    const QPoint topLeft = toHost(r.topLeft());
    // In a window 1000 px wide the left edge stops at 680, and the 300 px card ends at 980. Below
    // 320 px the limit is negative, and the outer max pins the card to 0.
    const int maxLeft = host()->width() - CardRightRoom;
    const int x = std::max(0, std::min(topLeft.x(), maxLeft));
    // Without room above the run the card goes under it rather than over the text it is about.
    const int above = topLeft.y() - GapPx - m_card->height();
    // For a run at y 60 with height 20 and a card 90 high, above is -38, so the card goes to 88.
    const int y = above >= 0 ? above : topLeft.y() + r.height() + GapPx;
    m_card->move(x, y);
    m_card->show();
    m_card->raise();
}

void CommentLayer::showAddButton(const QTextBlock& block)
{
    m_scheduler.cancel(m_buttonHide);
    const ScreenplayLayout* layout = m_editor.screenplayLayout();
    const BlockFrame frame = layout->blockFrame(block);
    const QPointF scroll(m_editor.horizontalScrollBar()->value(), m_editor.verticalScrollBar()->value());
    const QRectF box = frame.box.translated(-scroll);
    const QPoint left = toHost(QPoint(int(box.left()), int(box.center().y())));
    // Centred AddButtonOffset px left of the block, clear of its first letter.
    const int x = std::max(GapPx, left.x() - AddButtonOffset - AddButtonSize / 2);
    // A block at x 300 puts the button at 265, with its centre at 276. Near the window's left edge
    // it stops at GapPx.
    m_addButton->move(x, left.y() - AddButtonSize / 2);
    m_buttonBlock = block.blockNumber();
    m_addButton->show();
    m_addButton->raise();
}

// A pending hide keeps its time, so further moves off the run do not postpone it. The hover flag
// is read when the timer fires: a pointer that has reached the card by then keeps it open, and
// leaving the card schedules a new hide.
void CommentLayer::scheduleCardHide()
{
    if (m_card->isHidden() || m_scheduler.isScheduled(m_cardHide))
        return;
    m_cardHide = m_scheduler.callAfter(GraceMs, [this] {
        if (!m_cardHovered)
            m_card->hide();
    });
}

void CommentLayer::scheduleButtonHide()
{
    if (m_addButton->isHidden() || m_scheduler.isScheduled(m_buttonHide))
        return;
    m_buttonHide = m_scheduler.callAfter(GraceMs, [this] {
        if (!m_buttonHovered)
            m_addButton->hide();
    });
}

void CommentLayer::hideFloating()
{
    m_scheduler.cancel(m_cardHide);
    m_scheduler.cancel(m_buttonHide);
    m_card->hide();
    m_addButton->hide();
    // Cleared by hand, so that a flag left true cannot keep the next card or button open.
    m_cardHovered = m_buttonHovered = false;
}

// Opens the first note found in the block if there is one; otherwise starts a new comment on the
// block's text, unless that is blank.
void CommentLayer::onAddClicked()
{
    const QTextBlock block = m_editor.document()->findBlockByNumber(m_buttonBlock);
    hideFloating();
    if (!block.isValid() || !m_editor.session())
        return;
    for (const CommentRun& run : CommentMarks::runsIn(block)) {
        if (const Record* note = m_store.findNoteByMark(run.commentId)) {
            m_store.openFloatingCommentInput(belowRun(run), recordId(*note), stringField(*note, "content"),
                                             std::nullopt, stringField(*note, "color"));
            // Set after the store call because this input names no target block, and
            // onInputChanged leaves the highlight alone when a note is being edited without one.
            m_marks.setHighlightedBlock(block.blockNumber(), Theme::instance().tokens().hover);
            return;
        }
    }
    const QString text = DocumentBinding::readBlock(block).text(true);
    if (text.trimmed().isEmpty())
        return;
    const BlockFrame frame = m_editor.screenplayLayout()->blockFrame(block);
    const QRectF box = frame.box.translated(-m_editor.horizontalScrollBar()->value(), -m_editor.verticalScrollBar()->value());
    m_store.openFloatingCommentInput(toHost(QPoint(int(box.left()), int(box.bottom()) + GapPx)), std::nullopt, text,
                                     block.blockNumber());
}

void CommentLayer::onInputChanged()
{
    const FloatingCommentInput& input = m_store.floatingCommentInput();
    if (!input.isOpen) {
        m_box->hide();
        m_boxShown = false;
        m_shownNoteId.reset();
        m_marks.setHighlightedBlock(-1, {});
        return;
    }
    hideFloating();
    if (input.targetBlock)
        m_marks.setHighlightedBlock(*input.targetBlock, Theme::instance().tokens().hover);
    else if (!input.editingNoteId)
        m_marks.setHighlightedBlock(-1, {});
    // present() refills the text, so it runs on opening or for another note, while other changes
    // go to refresh(). The flag is needed as well as the id: a new comment has no id, which would
    // equal the reset m_shownNoteId.
    if (!m_boxShown || m_shownNoteId != input.editingNoteId) {
        m_boxShown = true;
        m_shownNoteId = input.editingNoteId;
        m_box->present();
    } else {
        m_box->refresh();
    }
    placeBox();
}

void CommentLayer::placeBox()
{
    const FloatingCommentInput& input = m_store.floatingCommentInput();
    const QWidget* window = host();
    // An input without a position gets the point openForSelection uses, which is 600, 266 in a
    // window of 1200 by 800.
    const QPoint wanted = input.position.value_or(QPoint(window->width() / 2, window->height() / 3));
    const int x = std::max(0, std::min(wanted.x(), window->width() - BoxRightRoom));
    const int y = std::max(0, std::min(wanted.y(), window->height() - BoxBottomRoom));
    m_box->move(x, y);
    m_box->raise();
}

} // namespace lumora
