/*
 * Draws the progress display over the script editor and keeps it in place while the document moves
 * beneath it. Store changes, scrolling, document size changes and scene changes all lead to one
 * refresh, which reads the state anew, works out the covered area in viewport coordinates and then
 * shows, places or hides the overlay and its card together. The card is a sibling of the overlay,
 * so its visibility, stacking and deletion are handled by hand. The pulse animation follows the
 * overlay's visibility and mode, and painting uses only what refresh and the pulse have left
 * behind.
 */
#include "ai/ui/ai_progress_overlay.h"

#include "ai/ai_store.h"
#include "ai/scene_generation_flow.h"
#include "editor/scene_colors.h"
#include "editor/scene_navigation.h"
#include "editor/screenplay_layout.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "kit/i18n.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace lumora {

namespace {
constexpr int kPlaceholderHeight = 72;
constexpr int kMinSceneHeight = 50;
constexpr int kSideMargin = 24;
constexpr int kCardMargin = 12;
constexpr int kCardMaxWidth = 520;
constexpr int kPulseMs = 1800;

QString overlayText(const char* key)
{
    return i18n::text(QStringLiteral("modals.ai"), QString::fromLatin1(key));
}

// Callers set the strength through alpha, from 0 (clear) to 255 (solid).
QColor violet(int alpha)
{
    QColor c = SceneColors::swatch(QStringLiteral("violet"));
    c.setAlpha(alpha);
    return c;
}

// The card: framed on the panel colour over a scene being rewritten, bare inside the dashed box.
class ProgressCard final : public QWidget {
public:
    explicit ProgressCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("aiProgressCard")); }
    void setFramed(bool framed)
    {
        m_framed = framed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_framed)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(violet(140), 1));
        p.setBrush(Theme::instance().tokens().panel);
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool m_framed = false;
};
} // namespace

// The card and the pulse must exist before retranslate(), because the refresh it ends with uses
// both.
AiProgressOverlay::AiProgressOverlay(AIStore& ai, SceneGenerationFlow& flow, ScriptStore& script, ScriptEditor& editor)
    : QWidget(editor.viewport()), m_ai(ai), m_flow(flow), m_script(script), m_editor(&editor)
{
    setObjectName(QStringLiteral("aiProgressOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    buildCard();
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(kPulseMs);
    // Loops without end; only followPulse() stops it.
    m_pulse->setLoopCount(-1);
    // The value runs from 0 to 1 in each loop. The level is 1.0 at both ends and 0.55 at the
    // halfway point, so a new loop starts without a jump.
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // A slow breath between 55 % and full strength.
        m_pulseLevel = 0.775 + 0.225 * std::cos(v.toReal() * 2 * M_PI);
        update();
    });

    connect(&ai, &AIStore::changed, this, &AiProgressOverlay::refresh);
    connect(editor.verticalScrollBar(), &QScrollBar::valueChanged, this, &AiProgressOverlay::refresh);
    // Edits that change the height of the document move the covered area even when nothing
    // scrolls.
    connect(editor.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AiProgressOverlay::refresh);
    connect(&script, &ScriptStore::scenesChanged, this, &AiProgressOverlay::refresh);
    hide();
    retranslate();
}

// The viewport is the card's parent, so deleting the overlay would not take the card along. If the
// viewport has already deleted the card, the QPointer is null and the delete does nothing.
AiProgressOverlay::~AiProgressOverlay()
{
    delete m_card;
}

void AiProgressOverlay::buildCard()
{
    // Parented to the viewport, because the overlay's mouse transparency extends to its children
    // and would make Cancel unclickable.
    auto* card = new ProgressCard(parentWidget());
    m_card = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(8);
    auto* sparkle = new QLabel(card);
    sparkle->setPixmap(icons::pixmap(QStringLiteral("auto_awesome"), 18, violet(255), devicePixelRatioF()));
    row->addWidget(sparkle);
    row->addWidget(new Spinner(14, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_text = new QLabel(card);
    m_text->setObjectName(QStringLiteral("aiProgressText"));
    m_title = new ElidedLabel(QString(), card);
    m_title->setObjectName(QStringLiteral("aiProgressTitle"));
    m_title->setProperty("muted", true);
    // The card asks for room for the whole title and cuts it only when the area is narrower.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    texts->addWidget(m_text);
    texts->addWidget(m_title);
    row->addLayout(texts, 1);
    m_cancel = new QPushButton(card);
    m_cancel->setObjectName(QStringLiteral("aiProgressCancel"));
    m_cancel->setProperty("variant", QStringLiteral("ghost"));
    m_cancel->setFocusPolicy(Qt::StrongFocus);
    m_cancel->setAutoDefault(false);
    row->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_flow.cancel(); });
    card->hide();
}

void AiProgressOverlay::retranslate()
{
    m_cancel->setText(overlayText("cancel"));
    refresh();
}

void AiProgressOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// isVisibleTo() asks whether the title is shown within the card, so the answer does not depend on
// the card being on screen. The title is returned in full even where the label cuts it.
QString AiProgressOverlay::cardText() const
{
    return m_title->isVisibleTo(m_card) ? m_text->text() + QLatin1Char('\n') + m_title->fullText() : m_text->text();
}

bool AiProgressOverlay::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

// Document coordinates become viewport coordinates by subtracting the scroll position: a last
// block ending at 1000, scrolled by 700, puts the top at 316. The bottom is then 387, since a
// QRect includes its corner points and 72 rows end 71 below the first.
QRect AiProgressOverlay::placeholderRect() const
{
    QTextDocument* doc = m_editor->document();
    const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    const int top = int(last.bottom()) - m_editor->verticalScrollBar()->value() + 16;
    // Lined up with the text above it; the whole width where the editor has no screenplay layout.
    int left = kSideMargin;
    int right = m_editor->viewport()->width() - kSideMargin;
    if (const ScreenplayLayout* layout = m_editor->screenplayLayout()) {
        const QRectF column = layout->columnRect();
        const int shift = m_editor->horizontalScrollBar()->value();
        left = int(column.left() + layout->columnPadding()) - shift;
        right = int(column.right() - layout->columnPadding()) - shift;
    }
    return QRect(QPoint(left, top), QPoint(right, top + kPlaceholderHeight - 1));
}

// A scene reaches from its heading to the next one, or to the end of the last block. An index
// outside the headings gives an empty rectangle, which refresh() treats as nothing to show. A
// scene 30 pixels high is still covered with 50.
QRect AiProgressOverlay::sceneRect(int sceneIndex) const
{
    QTextDocument* doc = m_editor->document();
    const std::vector<int> headings = sceneHeadingBlocks(*doc);
    if (sceneIndex < 0 || sceneIndex >= int(headings.size()))
        return {};
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const qreal top = layout->blockBoundingRect(doc->findBlockByNumber(headings[sceneIndex])).top();
    const qreal bottom = sceneIndex + 1 < int(headings.size())
                             ? layout->blockBoundingRect(doc->findBlockByNumber(headings[sceneIndex + 1])).top()
                             : layout->blockBoundingRect(doc->lastBlock()).bottom();
    const int scroll = m_editor->verticalScrollBar()->value();
    return QRect(0, int(top) - scroll, m_editor->viewport()->width(), std::max(kMinSceneHeight, int(bottom - top)));
}

// Safe to repeat at any time, as the area and mode are cleared first and derived again. A rewrite
// takes precedence over the generation of new scenes.
void AiProgressOverlay::refresh()
{
    if (!m_editor || !m_card)
        return;
    m_regenerating = false;
    m_area = {};
    if (const std::optional<QString>& id = m_ai.regeneratingSceneId()) {
        const QList<SceneEntity>& scenes = m_script.scenes();
        for (int i = 0; i < scenes.size(); ++i)
            if (scenes[i].id == *id) {
                // The position in the store's list serves as the index among the document's
                // headings, so both must be in the same order.
                m_area = sceneRect(i);
                m_title->setFullText(scenes[i].title.isEmpty() ? overlayText("scene") : scenes[i].title);
            }
        m_regenerating = m_area.isValid();
        m_text->setText(overlayText("regenerating"));
    } else if (m_ai.isGenerating()) {
        m_area = placeholderRect();
        m_text->setText(overlayText("generatingNewScenes"));
    }
    // Out of view it is not drawn at all, so neither the pulse nor the spinner keeps the CPU awake.
    if (!m_area.isValid() || !m_area.intersects(m_editor->viewport()->rect())) {
        hide();
        m_card->hide();
        // Needed besides hideEvent(), which does not come when the overlay was already hidden.
        followPulse();
        return;
    }
    // Title and texts are settled before placeCard(), which measures the card by them.
    m_title->setVisible(m_regenerating);
    static_cast<ProgressCard*>(m_card.data())->setFramed(m_regenerating);
    setGeometry(m_area);
    placeCard();
    show();
    m_card->show();
    raise();
    // Raised after the overlay, so that the wash never covers the card.
    m_card->raise();
    // A change of mode while the overlay stays visible sends no show event, so the pulse is
    // adjusted here too.
    followPulse();
    update();
}

void AiProgressOverlay::placeCard()
{
    // The card sits in the middle of the part of the area in view, so a long scene still shows it, and
    // never wider than the area: a long title is cut rather than pushing Cancel out of reach.
    const int room = std::min(kCardMaxWidth, std::max(0, m_area.width() - 2 * kCardMargin));
    // The texts may have just changed, and the nested text column keeps its old size until the card's
    // layout is activated again, which on its own would only happen on the next turn of the event loop.
    m_title->updateGeometry();
    m_card->layout()->invalidate();
    m_card->layout()->activate();
    const QSize hint = m_card->sizeHint();
    const QSize size(std::min(hint.width(), room), hint.height());
    const QRect seen = m_area.intersected(m_editor->viewport()->rect());
    const QRect host = seen.isValid() ? seen : m_area;
    m_card->setGeometry(QRect(QPoint(m_area.center().x() - size.width() / 2, host.center().y() - size.height() / 2), size));
}

// Compares the wanted state with the running one, so repeated calls neither restart the pulse nor
// make it jump. Only the dashed box pulses; the wash is steady. Stopping restores full strength
// for the next time the box is drawn.
void AiProgressOverlay::followPulse()
{
    const bool pulse = isVisible() && !m_regenerating;
    if (pulse && !isPulsing())
        m_pulse->start();
    else if (!pulse && isPulsing()) {
        m_pulse->stop();
        m_pulseLevel = 1.0;
    }
}

// Showing or hiding a parent also reaches the overlay through these events, without any refresh().
void AiProgressOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followPulse();
}

void AiProgressOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followPulse();
}

void AiProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_regenerating) {
        p.fillRect(rect(), violet(Theme::instance().resolved() == ResolvedTheme::Dark ? 56 : 40));
        return;
    }
    // At full strength the outline has alpha 200 and the fill 22; at the low point of the pulse
    // they are about 110 and 12.
    QPen dashed(violet(int(200 * m_pulseLevel)), 1.5, Qt::DashLine);
    p.setPen(dashed);
    p.setBrush(violet(int(22 * m_pulseLevel)));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

} // namespace lumora
