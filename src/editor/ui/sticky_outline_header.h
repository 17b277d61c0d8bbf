#pragma once

#include "common/scheduler.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include <functional>
#include <vector>

class QPropertyAnimation;
class QTextEdit;

namespace lumora {

class ScriptDecorations;
class ScreenplayDocument;

// While outlines are visible and the script has any, a header fixed at the top of the editor shows
// the section the writer is in: the last outline block whose top is above the visible area, in the
// outline block's look (empty above the first one). It has a strip of its own above the text, so it
// never covers a line. Clicking it scrolls smoothly until that block sits 32 px below the top.
class StickyOutlineHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int SCROLL_MARGIN = 32;
    static constexpr qint64 COLLECT_DELAY = 100;

    // All must outlive the header; it becomes a child of the editor. reserveTop gives the editor's
    // viewport a top margin of that many pixels (the header's strip; 0 while it is hidden).
    StickyOutlineHeader(QTextEdit* editor, ScreenplayDocument& document, ScriptDecorations& decorations,
                        Scheduler& scheduler, std::function<void(int)> reserveTop);
    ~StickyOutlineHeader() override;

    // The outline block shown, or an invalid block when the header is hidden.
    QTextBlock shownBlock() const { return m_shown; }
    // Where a click scrolls to: the shown block 32 px below the top.
    int scrollTarget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleCollect();
    void collect();
    void schedulePlacement();
    void place();
    void reserve(int height);

    QTextEdit* m_editor;
    ScreenplayDocument& m_document;
    ScriptDecorations& m_decorations;
    Scheduler& m_scheduler;
    std::function<void(int)> m_reserveTop;
    int m_reserved = 0;
    std::vector<QTextCursor> m_outlines; // at the outline blocks, in document order; they follow edits
    QTextBlock m_shown;
    TimerId m_collectTimer = 0;
    TimerId m_placeTimer = 0;
    int m_listener = 0;
    QPropertyAnimation* m_scroll;
};

} // namespace lumora
