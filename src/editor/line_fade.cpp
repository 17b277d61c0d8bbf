#include "editor/line_fade.h"

#include "editor/screenplay_document.h"

#include <QEasingCurve>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace lumora {

LineFade::LineFade(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_document(document), m_scheduler(scheduler)
{
    m_listener = m_document.addUpdateListener([this](const EditorUpdate& u) {
        if (!isRunning() || !u.documentChanged)
            return;
        // Block numbers no longer name the new lines once blocks come or go, and text typed into a line
        // that is still fading must be seen at once.
        const bool touched = u.lastChangedBlock >= m_first && u.firstChangedBlock < m_first + m_count;
        if (u.replaced || touched || m_document.textDocument()->blockCount() != m_blockCount)
            stop();
    });
}

LineFade::~LineFade()
{
    m_document.removeUpdateListener(m_listener);
    m_scheduler.cancel(m_frame);
}

void LineFade::start(int firstBlock, int count)
{
    stop();
    if (firstBlock < 0 || count <= 0)
        return;
    m_first = firstBlock;
    m_count = count;
    m_blockCount = m_document.textDocument()->blockCount();
    m_startMs = m_scheduler.nowMs();
    Q_EMIT repaintNeeded(); // the new lines vanish until their turn comes
    // Nothing moves before the first line's turn, so the first frame waits for it.
    scheduleFrame(StartDelayMs);
}

void LineFade::stop()
{
    m_scheduler.cancel(m_frame);
    m_frame = 0;
    if (!isRunning())
        return;
    m_first = -1;
    m_count = 0;
    Q_EMIT repaintNeeded();
}

qint64 LineFade::endMs() const
{
    return m_startMs + StartDelayMs + qint64(StaggerMs) * std::min(m_count - 1, MaxStaggeredLines) + FadeMs;
}

qreal LineFade::opacityOf(const QTextBlock& block) const
{
    return isRunning() && block.isValid() ? opacityOfBlock(block.blockNumber()) : 1.0;
}

qreal LineFade::opacityOfBlock(int blockNumber) const
{
    const int position = blockNumber - m_first;
    if (!isRunning() || position < 0 || position >= m_count)
        return 1.0;
    const qint64 begin = m_startMs + StartDelayMs + qint64(StaggerMs) * std::min(position, MaxStaggeredLines);
    const qreal t = std::clamp<qreal>(qreal(m_scheduler.nowMs() - begin) / FadeMs, 0, 1);
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    return easeOut.valueForProgress(t);
}

void LineFade::tick()
{
    m_frame = 0;
    if (m_scheduler.nowMs() >= endMs()) {
        stop();
        return;
    }
    Q_EMIT repaintNeeded();
    scheduleFrame(std::min<qint64>(FrameMs, endMs() - m_scheduler.nowMs()));
}

void LineFade::scheduleFrame(qint64 delayMs)
{
    m_frame = m_scheduler.callAfter(delayMs, [this] { tick(); });
}

} // namespace lumora
