#pragma once

#include "analysis/timeline_model.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace lumora {

// The painted row of the timeline: one bar per scene with its number and cut title, the characters as
// dots under it, and the marker of the active scene above everything. It keeps no state of its own
// beyond what it was given; hovering only grows the bar under the pointer.
class TimelineStrip : public QWidget {
    Q_OBJECT
public:
    explicit TimelineStrip(QWidget* parent = nullptr);

    void setScenes(const QList<TimelineScene>& scenes);
    void setZoom(double zoom);
    void setShowCharacters(bool show);
    void setActiveSceneId(const std::optional<QString>& id);

    const QList<TimelineScene>& scenes() const { return m_scenes; }
    const QList<double>& barWidths() const { return m_widths; }
    // The bar of scene `index` in the strip's coordinates (before any hover growth).
    QRectF barRect(qsizetype index) const;
    // Dot `dot` of scene `index`, and where its "+n" goes.
    QRectF dotRect(qsizetype index, int dot) const;
    // The active scene's marker x, none without a shown active scene.
    std::optional<double> markerX() const;
    // The active scene's bar centre from the row's start (the figure the scrolling follows).
    std::optional<double> activeCentre() const;
    // The hover box at a point: a bar's (when it offers one) or a dot's; empty elsewhere.
    QString hoverTextAt(const QPointF& pos) const;
    qsizetype sceneAt(const QPointF& pos) const; // -1 between bars

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void sceneClicked(const QString& sceneId);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void relayout();
    void paintBar(QPainter& p, qsizetype index) const;
    void paintDots(QPainter& p, qsizetype index) const;
    int stripHeight() const;

    QList<TimelineScene> m_scenes;
    QList<double> m_widths;
    QList<double> m_offsets;
    double m_zoom = 1;
    bool m_showCharacters = true;
    std::optional<QString> m_activeId;
    qsizetype m_hovered = -1;
};

} // namespace lumora
