/*
 * Works out how opaque each block is drawn while focus mode is on. Document updates schedule one
 * delayed recompute, which finds the script element under the cursor and, if it changed, starts a
 * fade for the old and the new one. tick() then drops finished fades, asks for a repaint and
 * reschedules itself until none is left. Opacities are computed from the scheduler's clock when
 * asked for, so a late frame does not slow a fade.
 */
#include "editor/focus_dimmer.h"

#include "editor/document_binding.h"
#include "editor/editor_session.h"
#include "editor/screenplay_document.h"

#include <QTextBlock>
#include <QTextDocument>

namespace lumora {

namespace {

qreal easeInOut(qreal t)
{
    // The halves meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    return t < 0.5 ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
}

bool dims(const QTextBlock& block)
{
    const Block::Kind kind = DocumentBinding::kindOf(block);
    return kind == Block::Kind::ScriptParagraph || kind == Block::Kind::Paragraph;
}

} // namespace

FocusDimmer::FocusDimmer(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_document(document), m_scheduler(scheduler)
{
    m_listener = m_document.addUpdateListener([this](const EditorUpdate& u) {
        if (!u.hasTag(TAG_SCENE_REORDER))
            scheduleRecompute();
    });
}

FocusDimmer::~FocusDimmer()
{
    // The listener and both timer callbacks capture this, so none may outlive the object.
    m_document.removeUpdateListener(m_listener);
    m_scheduler.cancel(m_recomputeTimer);
    m_scheduler.cancel(m_tickTimer);
}

void FocusDimmer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_fades.clear();
    m_allFade.reset();
    if (enabled) {
        m_active = -1;
        recompute();
        // recompute() returns before its own tick() when no script element holds the cursor, so
        // this fade needs the tick() that follows.
        m_allFade = Fade{1.0, DimmedOpacity, m_scheduler.nowMs()};
        tick();
    }
    // Switching off removes the dimming at once.
    Q_EMIT repaintNeeded();
}

void FocusDimmer::scheduleRecompute()
{
    if (!m_enabled || m_recomputeTimer != 0)
        return;
    m_recomputeTimer = m_scheduler.callAfter(FrameMs, [this] {
        // Cleared first, so that later updates can schedule again.
        m_recomputeTimer = 0;
        recompute();
    });
}

void FocusDimmer::recompute()
{
    if (!m_enabled)
        return;
    const QTextCursor selection = m_document.selection();
    const QTextBlock block = m_document.textDocument()->findBlock(selection.position());
    // Only a ScriptParagraph can be active; with the cursor in a Paragraph the result is -1 and
    // that block is dimmed too.
    const int active =
        block.isValid() && DocumentBinding::kindOf(block) == Block::Kind::ScriptParagraph ? block.blockNumber() : -1;
    if (active == m_active)
        return;
    const int previous = m_active;
    m_active = active;
    if (previous >= 0)
        startFade(previous, 1.0, DimmedOpacity);
    if (active >= 0)
        startFade(active, DimmedOpacity, 1.0);
    tick();
}

void FocusDimmer::startFade(int blockNumber, qreal from, qreal to)
{
    // A fade already under way turns round from where it is.
    if (auto it = m_fades.find(blockNumber); it != m_fades.end())
        from = fadeValue(*it);
    // Replaces any earlier fade and takes the full FadeMs again: reversed 100 ms into 0.4 to 1.0,
    // it runs from 0.7 back to 0.4.
    m_fades.insert(blockNumber, Fade{from, to, m_scheduler.nowMs()});
}

qreal FocusDimmer::fadeValue(const Fade& fade) const
{
    const qreal t = std::clamp<qreal>(qreal(m_scheduler.nowMs() - fade.start) / FadeMs, 0, 1);
    return fade.from + (fade.to - fade.from) * easeInOut(t);
}

qreal FocusDimmer::targetOf(int blockNumber) const
{
    return blockNumber == m_active ? 1.0 : DimmedOpacity;
}

qreal FocusDimmer::opacityOf(const QTextBlock& block) const
{
    if (!m_enabled || !dims(block))
        return 1.0;
    const int n = block.blockNumber();
    // A block's own fade wins over the shared one.
    if (auto it = m_fades.constFind(n); it != m_fades.constEnd())
        return fadeValue(*it);
    if (m_allFade && n != m_active)
        return fadeValue(*m_allFade);
    return targetOf(n);
}

void FocusDimmer::tick()
{
    const qint64 now = m_scheduler.nowMs();
    for (auto it = m_fades.begin(); it != m_fades.end();) {
        if (now - it->start >= FadeMs)
            it = m_fades.erase(it);
        else
            ++it;
    }
    if (m_allFade && now - m_allFade->start >= FadeMs)
        m_allFade.reset();
    Q_EMIT repaintNeeded();
    if ((!m_fades.isEmpty() || m_allFade) && m_tickTimer == 0) {
        m_tickTimer = m_scheduler.callAfter(FrameMs, [this] {
            // Must be zero before tick(), whose check for a pending timer would otherwise end the
            // animation.
            m_tickTimer = 0;
            tick();
        });
    }
}

} // namespace lumora
