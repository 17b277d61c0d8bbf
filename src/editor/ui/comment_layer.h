#pragma once

#include "common/scheduler.h"
#include "editor/comment_mark_painter.h"
#include "editor/comment_marks.h"
#include "storage/record.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class QToolButton;

namespace lumora {

class CommentBox;
class CommentController;
class CommentHoverCard;
class EditorSession;
class ScriptEditor;
class ScriptStore;

// Comments on one script editor: the marks of commenting mode, the hover card over a marked run, the
// add button beside the block under the pointer, and the comment box. The card, the button and the box
// float in the editor's window (the editor must be inside the window it will be shown in). Commenting
// mode is the caller's setting (setCommentingMode); the box follows the store's floatingCommentInput.
class CommentLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int GraceMs = 100;
    static constexpr int GapPx = 8;
    static constexpr int AddButtonOffset = 24;
    static constexpr int AddButtonSize = 22;
    static constexpr int CardRightRoom = 320;
    static constexpr int BoxRightRoom = 340;
    static constexpr int BoxBottomRoom = 250;

    // All outlive the layer.
    CommentLayer(ScriptEditor& editor, CommentController& controller, ScriptStore& store, Scheduler& scheduler,
                 QObject* parent = nullptr);
    ~CommentLayer() override;

    void setCommentingMode(bool enabled);
    bool commentingMode() const { return m_marks.isEnabled(); }
    // The quick-note shortcut: the box for a new comment on the selection, at half the window's width
    // and a third of its height.
    void openForSelection();

    CommentMarkPainter& marks() { return m_marks; }
    CommentBox* box() const { return m_box; }
    CommentHoverCard* card() const { return m_card; }
    QToolButton* addButton() const { return m_addButton; }
    // Where a run is drawn, in viewport coordinates (its first line); empty when it is not laid out.
    QRect runRect(const CommentRun& run) const;
    QWidget* host() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSession(EditorSession* session);
    void onPointer(const QPoint& viewportPos);
    bool onPress(const QPoint& viewportPos);
    void onAddClicked();
    void onInputChanged();
    void placeBox();
    void showCard(const Record& note, const CommentRun& run);
    void showAddButton(const QTextBlock& block);
    void scheduleCardHide();
    void scheduleButtonHide();
    void hideFloating();
    // The block whose slot holds the viewport point; invalid below the last block.
    QTextBlock blockAt(const QPoint& viewportPos) const;
    std::optional<CommentRun> runAt(const QTextBlock& block, const QPoint& viewportPos) const;
    QPoint toHost(const QPoint& viewportPos) const;
    QPoint belowRun(const CommentRun& run) const;

    ScriptEditor& m_editor;
    CommentController& m_controller;
    ScriptStore& m_store;
    Scheduler& m_scheduler;
    CommentMarkPainter m_marks;
    CommentBox* m_box = nullptr; // these three are owned by the layer, though children of the window
    CommentHoverCard* m_card = nullptr;
    QToolButton* m_addButton = nullptr;
    int m_buttonBlock = -1;
    bool m_cardHovered = false;
    bool m_buttonHovered = false;
    TimerId m_cardHide = 0;
    TimerId m_buttonHide = 0;
    std::optional<QString> m_shownNoteId; // the note the box was last presented for
    bool m_boxShown = false;
};

} // namespace lumora
