#include "ai/ui/ai_progress_overlay.h"

#include "ai/ai_store.h"
#include "editor/scene_colors.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"
#include "kit/i18n.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace lumora {

namespace {
constexpr int kPlaceholderHeight = 72;
constexpr int kMinSceneHeight = 50;
constexpr int kSideMargin = 24;

QString overlayText(const char* key)
{
    return i18n::text(QStringLiteral("modals.ai"), QString::fromLatin1(key));
}

QColor violet(int alpha)
{
    QColor c = SceneColors::swatch(QStringLiteral("violet"));
    c.setAlpha(alpha);
    return c;
}
} // namespace

AiProgressOverlay::AiProgressOverlay(AIStore& ai, ScriptStore& script, ScriptEditor& editor)
    : QWidget(editor.viewport()), m_ai(ai), m_script(script), m_editor(&editor)
{
    setObjectName(QStringLiteral("aiProgressOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("aiProgressCard"));
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    auto* sparkle = new QLabel(m_card);
    sparkle->setPixmap(icons::pixmap(QStringLiteral("auto_awesome"), 18, violet(255), devicePixelRatioF()));
    row->addWidget(sparkle);
    row->addWidget(new Spinner(14, m_card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_text = new QLabel(m_card);
    m_text->setObjectName(QStringLiteral("aiProgressText"));
    m_title = new QLabel(m_card);
    m_title->setProperty("muted", true);
    texts->addWidget(m_text);
    texts->addWidget(m_title);
    row->addLayout(texts);

    connect(&ai, &AIStore::changed, this, &AiProgressOverlay::refresh);
    connect(editor.verticalScrollBar(), &QScrollBar::valueChanged, this, &AiProgressOverlay::refresh);
    connect(editor.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AiProgressOverlay::refresh);
    connect(&script, &ScriptStore::scenesChanged, this, &AiProgressOverlay::refresh);
    hide();
}

QString AiProgressOverlay::cardText() const
{
    return m_title->isVisible() ? m_text->text() + QLatin1Char('\n') + m_title->text() : m_text->text();
}

QRect AiProgressOverlay::placeholderRect() const
{
    QTextDocument* doc = m_editor->document();
    const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    const int top = int(last.bottom()) - m_editor->verticalScrollBar()->value() + 16;
    return QRect(kSideMargin, top, m_editor->viewport()->width() - 2 * kSideMargin, kPlaceholderHeight);
}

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

void AiProgressOverlay::refresh()
{
    if (!m_editor)
        return;
    m_regenerating = false;
    m_area = {};
    if (const std::optional<QString>& id = m_ai.regeneratingSceneId()) {
        const QList<SceneEntity>& scenes = m_script.scenes();
        for (int i = 0; i < scenes.size(); ++i)
            if (scenes[i].id == *id) {
                m_area = sceneRect(i);
                m_title->setText(scenes[i].title.isEmpty() ? overlayText("scene") : scenes[i].title);
            }
        m_regenerating = m_area.isValid();
        m_text->setText(overlayText("regenerating"));
    } else if (m_ai.isGenerating()) {
        m_area = placeholderRect();
        m_text->setText(overlayText("generatingNewScenes"));
    }
    if (!m_area.isValid()) {
        hide();
        return;
    }
    m_title->setVisible(m_regenerating);
    setGeometry(m_area);
    m_card->adjustSize();
    // The card sits in the middle of the part of the area in view, so a long scene still shows it.
    const QRect seen = m_area.intersected(m_editor->viewport()->rect()).translated(-m_area.topLeft());
    const QRect host = seen.isValid() ? seen : QRect(QPoint(0, 0), m_area.size());
    m_card->move((width() - m_card->width()) / 2, host.center().y() - m_card->height() / 2);
    show();
    raise();
    update();
}

void AiProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& t = Theme::instance().tokens();
    if (m_regenerating) {
        p.fillRect(rect(), violet(40));
        p.setPen(QPen(violet(120), 1));
        p.setBrush(t.panel);
        p.drawRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        return;
    }
    QPen dashed(violet(200), 1.5, Qt::DashLine);
    p.setPen(dashed);
    p.setBrush(violet(18));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

} // namespace lumora
