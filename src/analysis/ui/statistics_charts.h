#pragma once

#include <QChartView>
#include <QColor>
#include <QList>
#include <QString>

namespace lumora {

// The ring's two colours.
const QColor& statisticsDialogueColor();
const QColor& statisticsActionColor();
// The eight colours of bars without a colour of their own, cycling: the n-th bar takes the n-th.
QColor statisticsChartColor(qsizetype index);
// A character's or location's bar: its palette colour (blue for a name outside the palette), or the
// chart colour of its place without one.
QColor statisticsBarColor(const QString& colorName, qsizetype index);
// The name as its bar's label: cut to `limit` characters and "..." when longer.
QString statisticsBarLabel(const QString& name, int limit);

// The ring of dialogue against action words: radii 35 and 60 pixels, 2 degrees between the segments.
// Drawn as an empty grey ring while both are 0.
class StatisticsRingChart : public QChartView {
    Q_OBJECT
public:
    static constexpr int InnerRadius = 35;
    static constexpr int OuterRadius = 60;
    static constexpr double GapDegrees = 2;

    explicit StatisticsRingChart(QWidget* parent = nullptr);
    void setValues(int dialogueWords, int actionWords);
    // The drawn segments' values and colours, gaps left out, in drawing order.
    QList<std::pair<double, QColor>> segments() const;
};

// A horizontal bar chart, first bar on top, with a hover box per bar.
class StatisticsBarChart : public QChartView {
    Q_OBJECT
public:
    struct Bar {
        QString label;   // as drawn on the axis
        double value = 0;
        QColor color;
        QString hoverText;
    };
    static constexpr int BarRowHeight = 32;

    explicit StatisticsBarChart(QWidget* parent = nullptr);
    void setBars(const QList<Bar>& bars);
    const QList<Bar>& bars() const { return m_bars; }
    // The hover box of the bar under the pointer, as last shown (empty when none).
    const QString& hoverText() const { return m_hoverText; }

private:
    void showHover(bool on, int index);

    QList<Bar> m_bars;
    QString m_hoverText;
};

} // namespace lumora
