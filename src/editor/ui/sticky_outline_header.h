#pragma once

#include "common/scheduler.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include <vector>

class QPropertyAnimation;
class QTextEdit;

namespace lumora {

class ScriptDecorations;
class ScreenplayDocument;

// While outlines are visible, a header fixed at the top of the editor shows the section the writer
// is in: the last outline block whose top is above the visible area, in the outline block's look.
// Clicking it scrolls smoothly until that block sits 32 px below the top.
class StickyOutlineHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int SCROLL_MARGIN = 32;
    static constexpr qint64 COLLECT_DELAY = 100;

    // All must outlive the header; it becomes a child of the editor's viewport.
    StickyOutlineHeader(QTextEdit* editor, ScreenplayDocument& document, ScriptDecorations& decorations,
                        Scheduler& scheduler);
    ~StickyOutlineHeader() override;

    // The outline block shown, or an invalid block when the header is hidden.
    QTextBlock shownBlock() const { return m_shown; }
    // Where a click scrolls to: the shown block 32 px below the top.
    int scrollTarget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void scheduleCollect();
    void collect();
    void schedulePlacement();
    void place();

    QTextEdit* m_editor;
    ScreenplayDocument& m_document;
    ScriptDecorations& m_decorations;
    Scheduler& m_scheduler;
    std::vector<QTextCursor> m_outlines; // at the outline blocks, in document order; they follow edits
    QTextBlock m_shown;
    TimerId m_collectTimer = 0;
    TimerId m_placeTimer = 0;
    int m_listener = 0;
    QPropertyAnimation* m_scroll;
};

} // namespace lumora
