#pragma once

#include "common/scheduler.h"
#include "editor/screenplay_layout.h"

#include <QObject>
#include <QString>

class QPainter;

namespace lumora {

// The marks of comment runs as the editor draws them in commenting mode: a rounded tint of the run's
// colour behind its text, fading in or out over TransitionMs when the mode changes, a little darker
// under the pointer. Display only: it reads the runs at every paint and writes nothing anywhere.
class CommentMarkPainter : public QObject {
    Q_OBJECT
public:
    static constexpr int TransitionMs = 200;
    static constexpr int FrameMs = 16;
    static constexpr qreal Radius = 3;

    // The scheduler outlives the painter.
    explicit CommentMarkPainter(Scheduler& scheduler, QObject* parent = nullptr);
    ~CommentMarkPainter() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setDark(bool dark) { m_dark = dark; }
    // The comment id under the pointer (empty: none); its runs are drawn at 95 % brightness.
    void setHovered(const QString& commentId);
    const QString& hovered() const { return m_hovered; }
    // A block drawn with a muted background (the one the comment box is about); -1 for none.
    void setHighlightedBlock(int blockNumber, const QColor& background);
    int highlightedBlock() const { return m_highlightBlock; }
    // How far the marks are shown, 0 to 1 (1 once the transition into the mode has ended).
    qreal strength() const;

    // Suits ScreenplayLayout::BlockPainter.
    void paint(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const;
    // The colour a run of that colour name is drawn in at full strength.
    QColor markColor(const QString& colorName, bool hovered) const;

Q_SIGNALS:
    void repaintNeeded();

private:
    void tick();

    Scheduler& m_scheduler;
    bool m_enabled = false;
    bool m_dark = false;
    QString m_hovered;
    int m_highlightBlock = -1;
    QColor m_highlightColor;
    qreal m_from = 0;
    qint64 m_transitionStart = -1;
    TimerId m_tick = 0;
};

} // namespace lumora
