/*
 * Carries out a search result in the open document: navigate() finds the block or comment, selects
 * the matched text, and one frame later show() records the highlight and asks the view to scroll.
 * The highlight holds only its range and start time; its look at a given moment is computed by
 * searchPulseAt() from the elapsed time, so painting changes no state. Two scheduler timers drive
 * it, one for the delayed frame and one for the end of the pulse. A new request or a replaced
 * document cancels both through clearHighlight(), so an older request cannot show itself later.
 */
#include "editor/search_navigation.h"

#include "common/log.h"
#include "editor/document_binding.h"
#include "editor/editor_session.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"

#include <QEasingCurve>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("SearchNavigationPlugin");

// Start, 30 % and end of the pulse: fill opacity, halo opacity, halo width.
struct PulseStop {
    qreal fill;
    qreal halo;
    qreal width;
};
constexpr PulseStop kLight[] = {{0.6, 0.3, 4}, {0.4, 0.2, 2}, {0.0, 0.0, 0}};
constexpr PulseStop kDark[] = {{0.4, 0.3, 4}, {0.25, 0.15, 2}, {0.0, 0.0, 0}};
constexpr qreal kMiddleStop = 0.3;

// The clamp keeps alpha within the 0 to 1 that QColor accepts.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Comment runs take part in the block count like any text; page breaks are no search target.
bool isCounted(const QTextBlock& block)
{
    return DocumentBinding::kindOf(block) != Block::Kind::PageBreak;
}

// Start and length (in block positions) of each inline run of the block.
std::vector<std::pair<int, int>> runSpans(const Block& block)
{
    std::vector<std::pair<int, int>> spans;
    int at = 0;
    for (const InlineNode& n : block.children) {
        const int length = n.kind == InlineNode::Kind::LineBreak ? 1 : int(n.text.size());
        spans.emplace_back(at, length);
        at += length;
    }
    return spans;
}

} // namespace

// Works in two steps: pick the pair of stops around the moment, then mix them by the eased
// progress between them. With 3000 ms in all, 450 ms gives t = 0.15 and lies halfway between the
// first two stops; 1950 ms gives t = 0.65 and lies halfway between the last two.
SearchPulse searchPulseAt(qint64 elapsedMs, bool dark)
{
    const PulseStop* stops = dark ? kDark : kLight;
    const QColor base = dark ? QColor(234, 179, 8) : QColor(253, 224, 71);
    // Outside the pulse everything is transparent. currentPulse() relies on this when it passes
    // PULSE_MS for a missing highlight.
    if (elapsedMs < 0 || elapsedMs >= SearchNavigation::PULSE_MS)
        return {withAlpha(base, 0), withAlpha(base, 0), 0};
    const qreal t = qreal(elapsedMs) / SearchNavigation::PULSE_MS;
    const bool first = t < kMiddleStop;
    const PulseStop& a = stops[first ? 0 : 1];
    const PulseStop& b = stops[first ? 1 : 2];
    // Progress within the chosen pair of stops, again from 0 to 1. Easing is applied to this
    // value, so each of the two stretches slows down towards its own end.
    const qreal local = first ? t / kMiddleStop : (t - kMiddleStop) / (1 - kMiddleStop);
    // The ease-out of CSS timing, applied between neighbouring stops as a keyframe animation does.
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    const qreal k = ease.valueForProgress(local);
    auto mix = [k](qreal from, qreal to) { return from + (to - from) * k; };
    return {withAlpha(base, mix(a.fill, b.fill)), withAlpha(base, mix(a.halo, b.halo)), mix(a.width, b.width)};
}

SearchNavigation::SearchNavigation(EditorSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_scheduler(session.scheduler())
{
    // Positions of a highlight mean nothing in another document.
    connect(&session.document(), &ScreenplayDocument::textDocumentReplaced, this, [this] { clearHighlight(); });
}

// The timer callbacks capture this, so neither may outlive the object.
SearchNavigation::~SearchNavigation()
{
    cancelTimers();
}

// The stored ids go back to 0 as they are cancelled, and each callback zeroes its own id when it
// runs, so an id is not kept once its timer is done.
void SearchNavigation::cancelTimers()
{
    m_scheduler.cancel(std::exchange(m_frameTimer, 0));
    m_scheduler.cancel(std::exchange(m_endTimer, 0));
}

// Pending timers are cancelled even when nothing is highlighted yet, because a request may still
// be waiting for its frame. The signal goes out only if a highlight was really taken away.
void SearchNavigation::clearHighlight()
{
    cancelTimers();
    if (m_highlight) {
        m_highlight.reset();
        Q_EMIT highlightChanged();
    }
}

bool SearchNavigation::navigate(const SearchNavigationRequest& request)
{
    if (m_session.scriptId() != request.scriptId) {
        log::info(kTag, QStringLiteral("Script mismatch, navigation cancelled"));
        return false;
    }
    clearHighlight();
    // A script opened for this match restores its saved selection a little later; the match wins.
    m_session.keepSelection();
    // The id must not be empty: showComment() compares it with a property that reads as an empty
    // string on text without a comment, so an empty id would match ordinary text.
    if (request.type == QLatin1String("note") && !request.inlineMarkId.isEmpty()) {
        const QString id = request.inlineMarkId;
        m_frameTimer = m_scheduler.callAfter(FRAME_MS, [this, id] {
            m_frameTimer = 0;
            showComment(id);
        });
        return true;
    }
    ScreenplayDocument& document = m_session.document();
    QTextBlock block = document.textDocument()->firstBlock();
    // The counter starts at -1 and moves only on counted blocks, so matchIndex is zero-based and
    // skips page breaks. With a paragraph, a page break and a paragraph, index 1 is the third
    // block.
    for (int counted = -1; block.isValid(); block = block.next()) {
        if (isCounted(block) && ++counted == request.matchIndex)
            break;
    }
    if (request.matchIndex < 0 || !block.isValid()) {
        log::info(kTag, QStringLiteral("Search match block not found: %1").arg(request.matchIndex));
        return false;
    }
    // The text search ignores case. When the text is empty or no longer in the block, the
    // selection is left alone, but the block is still highlighted and scrolled to.
    const Block content = DocumentBinding::readBlock(block);
    const int at = request.matchedText.isEmpty()
                       ? -1
                       : int(content.text(true).indexOf(request.matchedText, 0, Qt::CaseInsensitive));
    if (at >= 0) {
        // The selection stays inside the run the match begins in.
        int end = at + int(request.matchedText.size());
        // With runs "ni" and "ght rain", a match of "night" starts at 0 and would end at 5; it is
        // cut to 2, the end of the first run.
        for (const auto& [start, length] : runSpans(content)) {
            if (at >= start && at < start + length) {
                end = std::min(end, start + length);
                break;
            }
        }
        document.requestSelection(block.position() + at, block.position() + end);
    }
    // The view scrolls once the selection has reached it and been laid out.
    const int from = block.position();
    // The length of a block includes its closing separator, which the highlight leaves out.
    const int to = from + block.length() - 1;
    m_frameTimer = m_scheduler.callAfter(FRAME_MS, [this, from, to] {
        m_frameTimer = 0;
        show(from, to);
    });
    return true;
}

// Looks for the first block holding the comment id. A comment may be split into several fragments
// by other formatting, so neighbouring matching fragments are joined into one range until a
// fragment without the id follows.
void SearchNavigation::showComment(const QString& commentId)
{
    const QTextDocument* doc = m_session.document().textDocument();
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        std::optional<int> from;
        int to = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool match = f.charFormat().stringProperty(TextProperty::CommentId) == commentId;
            if (match && !from)
                from = f.position();
            if (match)
                to = f.position() + f.length();
            else if (from)
                break; // the first run ends here
        }
        if (from) {
            show(*from, to);
            return;
        }
    }
    log::info(kTag, QStringLiteral("Comment element not found: %1").arg(commentId));
}

void SearchNavigation::show(int from, int to)
{
    // characterCount() includes the final separator, so the last usable position is one less. The
    // range may have been worked out a frame earlier and the document shortened since, hence the
    // clamping of both ends.
    const int last = m_session.document().textDocument()->characterCount() - 1;
    from = std::clamp(from, 0, last);
    // The start time comes from the same scheduler clock that currentPulse() reads. The highlight
    // is stored before the signals, so their receivers already see it.
    m_highlight = Highlight{from, std::clamp(to, from, last), m_scheduler.nowMs()};
    Q_EMIT highlightChanged();
    Q_EMIT scrollToMiddleRequested(from);
    m_endTimer = m_scheduler.callAfter(PULSE_MS, [this] {
        m_endTimer = 0;
        clearHighlight();
    });
}

SearchPulse SearchNavigation::currentPulse(bool dark) const
{
    return searchPulseAt(m_highlight ? m_scheduler.nowMs() - m_highlight->startedMs : SearchNavigation::PULSE_MS,
                         dark);
}

} // namespace lumora
