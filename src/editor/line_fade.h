#pragma once

#include "common/scheduler.h"

#include <QObject>

class QTextBlock;

namespace lumora {

class ScreenplayDocument;

// Lines the AI just wrote come in softly: a moment after they are inserted each one fades from
// invisible to full over FadeMs (easing out), the next one StaggerMs after the one before. Only the
// drawing changes; the document's text and its undo steps are untouched. The view asks opacityOf()
// while drawing and repaints on repaintNeeded(). Frames are asked for only while something fades.
class LineFade : public QObject {
    Q_OBJECT
public:
    static constexpr int StartDelayMs = 50;
    static constexpr int StaggerMs = 30;
    static constexpr int FadeMs = 400;
    static constexpr int FrameMs = 16;
    // Ten generated scenes can hold hundreds of lines; past this many the rest fade in with the last
    // staggered one, so no line stays invisible for seconds while the writer may already be reading.
    static constexpr int MaxStaggeredLines = 24;

    // Both must outlive the fade.
    LineFade(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent = nullptr);
    ~LineFade() override;

    // Fades in `count` blocks from block number `firstBlock`; a fade under way is finished at once.
    void start(int firstBlock, int count);
    // Ends the fade: every block at full opacity, no frame left to come.
    void stop();
    bool isRunning() const { return m_count > 0; }
    qreal opacityOf(const QTextBlock& block) const;
    qreal opacityOfBlock(int blockNumber) const;

Q_SIGNALS:
    void repaintNeeded();

private:
    qint64 endMs() const;
    void tick();
    void scheduleFrame(qint64 delayMs);

    ScreenplayDocument& m_document;
    Scheduler& m_scheduler;
    int m_listener = 0;
    int m_first = -1;
    int m_count = 0;
    int m_blockCount = 0; // of the document when the fade began: a change of it shifts the numbers
    qint64 m_startMs = 0;
    TimerId m_frame = 0;
};

} // namespace lumora
