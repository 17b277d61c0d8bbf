/*
 * Paints a placeholder picture of the window with plain rectangles and holds no child widgets. The
 * paint handler fills the background and then takes one of two routes, chosen by the compact flag.
 * Colours are read from the theme and positions from the current size on each paint, so nothing is
 * cached between paints.
 */
#include "app/ui/loading_skeleton.h"

#include "kit/ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace lumora {

namespace {
constexpr int kTopBar = 48;
constexpr int kCompactTopBar = 56;

void bar(QPainter& p, const QRect& r, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, 4, 4);
}
} // namespace

LoadingSkeleton::LoadingSkeleton(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingSkeleton"));
}

void LoadingSkeleton::setCompact(bool compact)
{
    // An unchanged value returns early, so calling this on each window resize costs no repaint.
    if (m_compact == compact)
        return;
    m_compact = compact;
    update();
}

// The minimum widths win on narrow windows: a width of 1200 gives 224, 256 and 720, since 13 % is
// 156 and 20 % is 240. A width of 2000 gives 260, 400 and 1340.
QList<QRect> LoadingSkeleton::desktopColumns(const QSize& size)
{
    const int w = size.width();
    const int main = std::max(224, w * 13 / 100);
    const int scene = std::max(256, w * 20 / 100);
    // Below 480 pixels the two minimums use up the whole width, and the clamp keeps this column at
    // zero instead of negative.
    const int editor = std::max(0, w - main - scene);
    return {QRect(0, 0, main, size.height()), QRect(main, 0, scene, size.height()),
            QRect(main + scene, 0, editor, size.height())};
}

void LoadingSkeleton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::instance().tokens().background);
    if (m_compact)
        paintCompact(p);
    else
        paintDesktop(p);
}

void LoadingSkeleton::paintDesktop(QPainter& p)
{
    const ThemeTokens& t = Theme::instance().tokens();
    const QList<QRect> columns = desktopColumns(size());
    p.fillRect(columns[0], t.panel);
    p.fillRect(columns[1], t.panelAlt);
    p.setPen(t.border);
    p.drawLine(columns[1].topLeft(), columns[1].bottomLeft());
    p.drawLine(columns[2].topLeft(), columns[2].bottomLeft());
    // Sidebar rows and scene cards, then the editor's top bar and a few lines of text.
    for (int i = 0; i < 6; ++i)
        bar(p, QRect(columns[0].left() + 16, 20 + i * 36, columns[0].width() - 32 - (i % 3) * 24, 16), t.skeleton);
    for (int i = 0; i < 5; ++i)
        bar(p, QRect(columns[1].left() + 16, 20 + i * 76, columns[1].width() - 32, 60), t.skeleton);
    const QRect editor = columns[2];
    p.fillRect(QRect(editor.left(), 0, editor.width(), kTopBar), t.panel);
    p.setPen(t.border);
    p.drawLine(editor.left(), kTopBar, editor.right(), kTopBar);
    const int textLeft = editor.left() + editor.width() / 6;
    const int textWidth = editor.width() * 2 / 3;
    // The bars shorten in a cycle of four: a text width of 480 gives 480, 400, 320 and 240.
    for (int i = 0; i < 8; ++i)
        bar(p, QRect(textLeft, kTopBar + 40 + i * 32, textWidth - (i % 4) * textWidth / 6, 14), t.skeleton);
}

void LoadingSkeleton::paintCompact(QPainter& p)
{
    const ThemeTokens& t = Theme::instance().tokens();
    p.fillRect(QRect(0, 0, width(), kCompactTopBar), t.panel);
    p.setPen(t.border);
    p.drawLine(0, kCompactTopBar, width(), kCompactTopBar);
    bar(p, QRect(16, 16, 24, 24), t.skeleton);
    bar(p, QRect(width() / 2 - 60, 22, 120, 12), t.skeleton);
    for (int i = 0; i < 4; ++i)
        bar(p, QRect(16, kCompactTopBar + 24 + i * 28, width() - 32 - (i % 2) * width() / 4, 14), t.skeleton);
}

} // namespace lumora
