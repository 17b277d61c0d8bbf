/*
 * Draws a faint ring with a highlight-coloured arc running round it. An endless animation counts
 * from 0 to 360 degrees in 900 ms; each step stores the angle and asks for a repaint, and the show
 * and hide events start and stop it.
 */
#include "kit/ui/spinner.h"

#include <algorithm>

#include <QPainter>
#include <QVariantAnimation>

namespace lumora {

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
    m_turn->setStartValue(0);
    m_turn->setEndValue(360);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toInt();
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, m_diameter / 8.0);
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    p.setPen(QPen(track, pen));
    p.drawEllipse(r);
    p.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and positive runs counter-clockwise, so the minus turns
    // the arc clockwise: 90 starts it at -1440, six o'clock.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

} // namespace lumora
