#pragma once

#include "common/scheduler.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace lumora {

class EditorSession;

// A chosen search result, as search announces it.
struct SearchNavigationRequest {
    QString type;          // result kind; "note" results point at a comment run
    QString scriptId;
    int matchIndex = -1;   // the block among script elements, legacy paragraphs and outline blocks
    QString matchedText;
    QString inlineMarkId;  // the comment id of a "note" result
};

// The search highlight at one moment of its pulse: a fill with a halo of the same colour around it.
struct SearchPulse {
    QColor fill;
    QColor halo;
    qreal haloWidth = 0; // px
    bool operator==(const SearchPulse&) const = default;
};

// The pulse, easing out from a pale yellow through a lighter stop at 30 % of its time to transparent.
SearchPulse searchPulseAt(qint64 elapsedMs, bool dark);

// Answers navigation requests from search in the open document: selects the match, asks the view to
// bring its block to the middle on the next frame and keeps the highlighted stretch for the view to
// paint. The session must outlive it.
class SearchNavigation : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 PULSE_MS = 3000;
    static constexpr qint64 FRAME_MS = 16;

    struct Highlight {
        int from = 0; // document positions of the highlighted stretch
        int to = 0;
        qint64 startedMs = 0;
    };

    explicit SearchNavigation(EditorSession& session, QObject* parent = nullptr);
    ~SearchNavigation() override;

    // False when nothing happens (another script, no such block). A "note" result is looked up on
    // the next frame, so true there only means the lookup was scheduled.
    bool navigate(const SearchNavigationRequest& request);

    const std::optional<Highlight>& highlight() const { return m_highlight; }
    // The pulse of the current highlight now; transparent without one.
    SearchPulse currentPulse(bool dark) const;
    void clearHighlight();

Q_SIGNALS:
    // The view should scroll smoothly so that the text at this position is in the middle.
    void scrollToMiddleRequested(int position);
    void highlightChanged();

private:
    void show(int from, int to);
    void showComment(const QString& commentId);
    void cancelTimers();

    EditorSession& m_session;
    Scheduler& m_scheduler;
    std::optional<Highlight> m_highlight;
    TimerId m_frameTimer = 0;
    TimerId m_endTimer = 0;
};

} // namespace lumora
