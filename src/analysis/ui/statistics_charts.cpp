/*
 * Draws the two charts of the statistics, a ring and a horizontal bar chart, and picks their
 * colours and labels. Both views start on a bare chart and throw their series away to build new
 * ones whenever values are set. The ring marks its spacer slices with a property, which is how
 * segments() can read the real ones back from the chart. The bar chart keeps a copy of its bars,
 * and both the redraw on a theme change and the hover box read that copy by index.
 */
#include "analysis/ui/statistics_charts.h"

#include "editor/scene_colors.h"
#include "kit/ui/theme.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QGraphicsLayout>
#include <QHorizontalStackedBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>

namespace lumora {

namespace {

QColor hsl(int hue, int saturation, int lightness)
{
    return QColor::fromHslF(hue / 360.0, saturation / 100.0, lightness / 100.0);
}

// A chart drawn on the dialog's own background, without legend or margins.
QChart* bareChart()
{
    // The chart has no parent here: the QChartView constructor that receives it takes ownership.
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    return chart;
}

void prepareView(QChartView* view)
{
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setAttribute(Qt::WA_TranslucentBackground);
}

void styleAxis(QAbstractAxis* axis, const ThemeTokens& t)
{
    axis->setLabelsColor(t.mutedText);
    axis->setLinePen(QPen(t.border));
    axis->setGridLinePen(QPen(t.border, 1, Qt::DashLine));
}

} // namespace

const QColor& statisticsDialogueColor()
{
    static const QColor c = hsl(220, 70, 50);
    return c;
}

const QColor& statisticsActionColor()
{
    static const QColor c = hsl(160, 60, 45);
    return c;
}

QColor statisticsChartColor(qsizetype index)
{
    // The list is built once, on the first call. Index 8 wraps round to the first colour again;
    // the index must not be negative, as its remainder would be negative too. The first two
    // entries equal the dialogue and action colours.
    static const QList<QColor> colors = {hsl(220, 70, 50), hsl(160, 60, 45), hsl(30, 80, 55),  hsl(280, 65, 60),
                                         hsl(340, 75, 55), hsl(200, 70, 50), hsl(100, 60, 40), hsl(45, 90, 50)};
    return colors[index % colors.size()];
}

QColor statisticsBarColor(const QString& colorName, qsizetype index)
{
    return colorName.isEmpty() ? statisticsChartColor(index) : SceneColors::chartColor(colorName);
}

QString statisticsBarLabel(const QString& name, int limit)
{
    // The limit counts UTF-16 units and the dots come on top of it: at limit 12 a name of 13
    // becomes 12 + 3 = 15.
    return name.size() > limit ? name.left(limit) + QStringLiteral("...") : name;
}

StatisticsRingChart::StatisticsRingChart(QWidget* parent) : QChartView(bareChart(), parent)
{
    setObjectName(QStringLiteral("dialogueRing"));
    prepareView(this);
    setFixedSize(2 * OuterRadius, 2 * OuterRadius);
    setValues(0, 0);
}

void StatisticsRingChart::setValues(int dialogueWords, int actionWords)
{
    chart()->removeAllSeries();
    auto* series = new QPieSeries;
    // Pie and hole sizes are both fractions of the plot area, 120 pixels across, so 1.0 gives the
    // outer radius of 60 and 35 / 60 the inner one of 35.
    series->setPieSize(1.0);
    series->setHoleSize(double(InnerRadius) / OuterRadius);
    auto add = [series](double value, const QColor& color, bool gap) {
        QPieSlice* slice = series->append(QString(), value);
        slice->setBrush(color);
        slice->setPen(Qt::NoPen);
        slice->setProperty("gap", gap);
    };
    const double total = double(dialogueWords) + actionWords;
    if (total == 0) {
        // A pie whose values add up to 0 draws nothing, so a single slice of value 1 makes the
        // full ring. segments() reports it like a real one.
        add(1, Theme::instance().tokens().border, false);
    } else if (dialogueWords == 0 || actionWords == 0) {
        add(total, dialogueWords ? statisticsDialogueColor() : statisticsActionColor(), false);
    } else {
        // Two gaps of 2 degrees each: their value is that share of everything drawn.
        const double gap = total * GapDegrees / (360 - 2 * GapDegrees);
        // With 300 dialogue and 100 action words a gap is 400 * 2 / 356 = 2.247. The four slices
        // then add up to 404.49, of which 2.247 is 2 degrees of the 360.
        add(dialogueWords, statisticsDialogueColor(), false);
        add(gap, Qt::transparent, true);
        add(actionWords, statisticsActionColor(), false);
        add(gap, Qt::transparent, true);
    }
    chart()->addSeries(series);
}

QList<std::pair<double, QColor>> StatisticsRingChart::segments() const
{
    QList<std::pair<double, QColor>> out;
    // The cast holds because setValues adds nothing but pie series to this chart.
    for (QAbstractSeries* s : chart()->series())
        for (QPieSlice* slice : static_cast<QPieSeries*>(s)->slices())
            if (!slice->property("gap").toBool())
                out.append({slice->value(), slice->brush().color()});
    return out;
}

StatisticsBarChart::StatisticsBarChart(QWidget* parent) : QChartView(bareChart(), parent)
{
    prepareView(this);
    setMinimumWidth(240);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The axes take their colours from the theme when they are made, so a new theme needs a full
    // rebuild. The copy keeps the argument apart from m_bars, which setBars assigns to.
    connect(&Theme::instance(), &Theme::themeChanged, this, [this] { setBars(QList<Bar>(m_bars)); });
}

void StatisticsBarChart::setBars(const QList<Bar>& bars)
{
    m_bars = bars;
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis);
    auto* series = new QHorizontalStackedBarSeries;
    series->setBarWidth(0.7);
    const qsizetype n = bars.size();
    QStringList categories;
    double maximum = 0;
    // The category axis counts from the bottom up, so the bars go in from last to first to put the
    // first on top.
    for (qsizetype i = n - 1; i >= 0; --i) {
        // Category labels must differ: two names cut to the same label are told apart invisibly.
        QString label = bars[i].label;
        while (categories.contains(label))
            label += QChar(0x200B);
        categories.append(label);
    }
    for (qsizetype i = 0; i < n; ++i) {
        // One set per bar, its value on its own row only, so each bar has its own colour.
        auto* set = new QBarSet(bars[i].label);
        // Of three bars, the first has the values 0, 0, v: its row is 3 - 1 - 0 = 2, the top one.
        // The zeros add no length to the other stacks.
        for (qsizetype row = 0; row < n; ++row)
            set->append(row == n - 1 - i ? bars[i].value : 0);
        set->setColor(bars[i].color);
        set->setBorderColor(bars[i].color);
        connect(set, &QBarSet::hovered, this, [this, i](bool on, int) { showHover(on, int(i)); });
        series->append(set);
        maximum = std::max(maximum, bars[i].value);
    }
    c->addSeries(series);
    const ThemeTokens& t = Theme::instance().tokens();
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    styleAxis(names, t);
    names->setGridLineVisible(false);
    auto* values = new QValueAxis;
    // Without a positive value the range is 0 to 1, since a range of no width could not be drawn.
    values->setRange(0, maximum > 0 ? maximum * 1.05 : 1);
    values->setLabelFormat(QStringLiteral("%d"));
    values->applyNiceNumbers();
    styleAxis(values, t);
    c->addAxis(names, Qt::AlignLeft);
    c->addAxis(values, Qt::AlignBottom);
    // An axis can be attached once both it and the series belong to the chart, hence the order of
    // these calls.
    series->attachAxis(names);
    series->attachAxis(values);
    // The scroll bars are off, so the widget itself must be tall enough: three bars need 3 * 32 +
    // 40 = 136 pixels.
    setMinimumHeight(int(n) * BarRowHeight + 40);
}

void StatisticsBarChart::showHover(bool on, int index)
{
    if (!on || index < 0 || index >= m_bars.size()) {
        m_hoverText.clear();
        QToolTip::hideText();
        return;
    }
    m_hoverText = m_bars[index].hoverText;
    QToolTip::showText(QCursor::pos(), m_hoverText, this);
}

} // namespace lumora
