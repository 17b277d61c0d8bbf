/*
 * Shows the script statistics as three scrolling tab pages, whose widgets are thrown away and
 * built again when the figures or the language change. The constructor makes empty scroll areas,
 * connects the feed to render() and ends with retranslate(), which sets the texts and then calls
 * render() for the first fill. render() chooses a builder by tab index, so the order of the tab
 * keys, of m_pages and of its switch must agree. The builders put the pages together from the free
 * functions above them, which keep no figures between calls. The pages hold copies of texts and
 * numbers, so nothing in them follows the statistics until the next render().
 */
#include "analysis/ui/statistics_dialog.h"

#include "analysis/statistics_feed.h"
#include "analysis/ui/statistics_charts.h"
#include "kit/i18n.h"
#include "kit/locale_format.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

// This form takes keys put together at run time, such as "elementTypes." plus a type, or read back
// from the tab data; the one below takes literals.
QString statsText(const QString& key)
{
    return i18n::text(QStringLiteral("modals.statistics"), key);
}

QString statsText(const char* key)
{
    return statsText(QString::fromLatin1(key));
}

// Digits grouped as the interface language writes them.
QString grouped(qint64 n)
{
    return locale_format::count(n);
}

QString wordsText(qint64 n)
{
    return grouped(n) + QLatin1Char(' ') + statsText("words");
}

const char* elementIcon(const QString& type)
{
    // The values are string literals, so the pointers handed out stay valid for the life of the
    // program.
    static const QHash<QString, const char*> icons = {
        {QStringLiteral("heading"), "movie"},          {QStringLiteral("subheading"), "short_text"},
        {QStringLiteral("action"), "subject"},         {QStringLiteral("character"), "person"},
        {QStringLiteral("dialogue"), "chat"},          {QStringLiteral("parenthetical"), "format_quote"},
        {QStringLiteral("transition"), "arrow_forward"},
    };
    // A type outside the table gets the icon of an action rather than none.
    return icons.value(type, "subject");
}

QLabel* iconLabel(const char* icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    // The label is told which theme token to use, not a fixed colour.
    icons::showOnLabel(label, QString::fromLatin1(icon), size, &ThemeTokens::mutedText);
    return label;
}

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The look is left to a style sheet that matches this dynamic property. It is set before the
    // label is first shown; changing it later would need the style to be applied again.
    label->setProperty("muted", true);
    return label;
}

QLabel* sectionTitle(const char* key, QWidget* parent)
{
    auto* label = new QLabel(statsText(key), parent);
    label->setProperty("heading", true);
    return label;
}

// A small round swatch in a palette or chart colour (data colours, not theme ones).
QLabel* colorDot(const QColor& color, QWidget* parent)
{
    auto* dot = new QLabel(parent);
    dot->setObjectName(QStringLiteral("colorDot"));
    dot->setFixedSize(10, 10);
    // The radius is half the side of 10, which makes the square a circle. name() gives the colour
    // as #rrggbb, so any transparency is dropped.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    return dot;
}

QFrame* card(const QString& objectName, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("card", true);
    return frame;
}

// One figure of the overview: its title with an icon, the value in large type and a muted line.
QFrame* figureCard(const char* name, const char* icon, const QString& value, const QString& line, QWidget* parent)
{
    // The name serves twice, as the text key and as the start of the object name: "pages" gives
    // "pagesCard". Renaming a key therefore also renames the card for whoever looks it up or
    // styles it.
    QFrame* frame = card(QString::fromLatin1(name) + QStringLiteral("Card"), parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(icon, 16, frame));
    head->addWidget(mutedLabel(statsText(name), frame), 1);
    column->addLayout(head);
    auto* big = new QLabel(value, frame);
    big->setObjectName(QStringLiteral("value"));
    // The size is taken from the label's own font and scaled, so the figure grows with the
    // interface font: 10 points become 18.
    QFont f = big->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setWeight(QFont::Bold);
    big->setFont(f);
    column->addWidget(big);
    // With an empty line the label is left out altogether, as for the number of characters,
    // instead of leaving a blank row.
    if (!line.isEmpty()) {
        QLabel* sub = mutedLabel(line, frame);
        sub->setObjectName(QStringLiteral("line"));
        column->addWidget(sub);
    }
    // Cards in one grid row share a height; the stretch takes up the difference at the bottom, so
    // their titles and values stay level.
    column->addStretch();
    return frame;
}

QWidget* figureGrid(const ScriptStatistics& s, QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(figureCard("pages", "description", grouped(s.totalPages), wordsText(s.totalWords), grid), 0, 0);
    layout->addWidget(figureCard("runtime", "schedule", runtimeText(s.estimatedRuntime), statsText("estimated"), grid), 0, 1);
    layout->addWidget(figureCard("scenes", "movie", grouped(s.totalScenes),
                                 QStringLiteral("~") + wordsText(s.averageSceneLength) + QStringLiteral(" avg"), grid),
                      1, 0);
    layout->addWidget(figureCard("characters", "people", grouped(s.totalCharacters), QString(), grid), 1, 1);
    // Equal stretch keeps the two columns sharing spare width evenly, whatever the length of their
    // texts.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

QWidget* legendEntry(const char* key, const QColor& color, int percentage, QWidget* parent)
{
    auto* row = new QWidget(parent);
    // The key is both text key and object name, so the two entries are found as "dialogueShare"
    // and "actionShare".
    row->setObjectName(QString::fromLatin1(key) + QStringLiteral("Share"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(colorDot(color, row));
    layout->addWidget(new QLabel(statsText(key), row));
    auto* value = new QLabel(QString::number(percentage) + QLatin1Char('%'), row);
    value->setObjectName(QStringLiteral("value"));
    QFont f = value->font();
    f.setWeight(QFont::DemiBold);
    value->setFont(f);
    layout->addWidget(value);
    layout->addStretch();
    return row;
}

QWidget* dialogueVsAction(const ScriptStatistics& s, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    auto* ring = new StatisticsRingChart(box);
    // The ring works out its angles from the word counts, while the legend prints percentages that
    // come ready made in the statistics. Both use the same two colour functions, which keeps the
    // legend true to the ring.
    ring->setValues(s.dialogueWords, s.actionWords);
    layout->addWidget(ring);
    auto* legend = new QVBoxLayout;
    legend->setSpacing(6);
    // This stretch and the one at the end centre the legend against the height of the ring.
    legend->addStretch();
    legend->addWidget(legendEntry("dialogue", statisticsDialogueColor(), s.dialoguePercentage, box));
    legend->addWidget(legendEntry("action", statisticsActionColor(), s.actionPercentage, box));
    legend->addSpacing(4);
    // The braced list needs both pairs to be of one type, so the two counts must share theirs. The
    // key again gives text and object name, here "dialogueWords" and "actionWords".
    for (const auto& [key, count] : {std::pair{"dialogue", s.dialogueWords}, std::pair{"action", s.actionWords}}) {
        QLabel* line = mutedLabel(statsText(key) + QStringLiteral(": ") + wordsText(count), box);
        line->setObjectName(QString::fromLatin1(key) + QStringLiteral("Words"));
        legend->addWidget(line);
    }
    legend->addStretch();
    layout->addLayout(legend, 1);
    return box;
}

QWidget* breakdownRow(const ElementTypeStat& t, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("breakdown-") + t.type);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(elementIcon(t.type), 16, row));
    // A new element type needs its text under "elementTypes."; its icon may be missing, since
    // elementIcon has a fallback. The stretch on this label pushes the count to the right edge.
    layout->addWidget(new QLabel(statsText(QStringLiteral("elementTypes.") + t.type), row), 1);
    QLabel* count = mutedLabel(grouped(t.count) + QStringLiteral(" blocks (") + QString::number(t.percentage)
                                   + QStringLiteral("%)"),
                               row);
    count->setObjectName(QStringLiteral("count"));
    layout->addWidget(count);
    return row;
}

QFrame* extremeCard(const char* key, const SceneWordCount& scene, QWidget* parent)
{
    // The key names the card and is looked up for its caption too, so "longestScene" must exist in
    // the catalogue under that very name.
    QFrame* frame = card(QString::fromLatin1(key), parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(mutedLabel(statsText(key), frame));
    auto* title = new ElidedLabel(scene.title, frame);
    title->setObjectName(QStringLiteral("title"));
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    column->addWidget(title);
    QLabel* words = mutedLabel(wordsText(scene.wordCount), frame);
    words->setObjectName(QStringLiteral("words"));
    column->addWidget(words);
    return frame;
}

// A ranked line of the character and location lists: "1.", a colour dot, the name and a figure.
QWidget* rankedRow(int rank, const QColor& color, const QString& name, const QString& figure, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("rankedRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    QLabel* number = mutedLabel(QString::number(rank) + QLatin1Char('.'), row);
    // A common minimum width lines up the dots and names of the rows while the numbers fit in it,
    // so "9." and "10." do not shift them.
    number->setMinimumWidth(24);
    layout->addWidget(number);
    layout->addWidget(colorDot(color, row));
    auto* nameLabel = new ElidedLabel(name, row);
    nameLabel->setObjectName(QStringLiteral("name"));
    // The name takes the spare width, which keeps the figures at the right edge of the list.
    layout->addWidget(nameLabel, 1);
    QLabel* value = mutedLabel(figure, row);
    value->setObjectName(QStringLiteral("figure"));
    layout->addWidget(value);
    return row;
}

QLabel* emptyText(const char* key, QWidget* parent)
{
    QLabel* label = mutedLabel(statsText(key), parent);
    label->setObjectName(QStringLiteral("emptyState"));
    label->setAlignment(Qt::AlignCenter);
    // The height keeps the message from shrinking to a single line of text where a chart or list
    // would otherwise stand.
    label->setMinimumHeight(120);
    return label;
}

QVBoxLayout* pageColumn(QWidget* page)
{
    // Passing the page to the layout installs it there, so the page owns the layout and callers
    // need not set it.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    return column;
}

} // namespace

// The feed is a child of the dialog and goes with it, so m_feed needs no delete.
StatisticsDialog::StatisticsDialog(ScriptStore& store, Scheduler& scheduler, QWidget* parent)
    : QDialog(parent), m_feed(new StatisticsFeed(store, scheduler, this))
{
    setObjectName(QStringLiteral("statisticsDialog"));
    resize(640, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(8);
    // The label stays without text until retranslate(), which finds it by the object name given
    // here.
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setProperty("heading", true);
    title->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(title);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("statisticsTabs"));
    m_tabs->setDocumentMode(true);
    // The first tab lines up with the title and the pages' content.
    m_tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:first { margin-left: 8px; }"));
    for (const char* key : {"tabs.overview", "tabs.characters", "tabs.locations"}) {
        auto* page = new QScrollArea(m_tabs);
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        // The pages fit any width; a chart's own minimum must not bring a sideways scroll.
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pages.append(page);
        m_tabs->addTab(page, QString());
        // The tab carries its text key as data. retranslate() reads it back for the new language,
        // so the tab texts need no list of their own.
        m_tabs->tabBar()->setTabData(m_tabs->count() - 1, QString::fromLatin1(key));
    }
    layout->addWidget(m_tabs, 1);
    // The signal carries no figures that are used here: render() fetches them from the feed
    // itself.
    connect(m_feed, &StatisticsFeed::statisticsChanged, this, &StatisticsDialog::render);
    // This comes last because it needs the title label, the tabs and their keys, and the pages
    // that render() fills.
    retranslate();
}

StatisticsDialog::~StatisticsDialog() = default;

void StatisticsDialog::render()
{
    const ScriptStatistics& s = m_feed->statistics();
    // A switch rather than a table of member pointers: GCC 12's bounds sanitizer misreads indexing
    // into an array of pointers to member functions.
    const auto build = [this, &s](qsizetype tab) -> QWidget* {
        switch (tab) {
        case 0:
            return buildOverview(s);
        case 1:
            return buildCharacters(s);
        default:
            return buildLocations(s);
        }
    };
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        QScrollArea* page = m_pages[i];
        // The position has to be read before the old page is taken out, as the scroll bar's range
        // belongs to that page.
        const int scrolled = page->verticalScrollBar()->value();
        // takeWidget() hands the old page back to the caller, who must delete it. On the first run
        // it returns null, and deleting null does nothing.
        delete page->takeWidget();
        // The builders return a page without a parent; setWidget() takes ownership of it.
        page->setWidget(build(i));
        // The scroll bar limits the value to its range, so a page that has become shorter ends up
        // at its last position instead of beyond it.
        page->verticalScrollBar()->setValue(scrolled);
    }
}

QWidget* StatisticsDialog::buildOverview(const ScriptStatistics& s)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("overviewPage"));
    QVBoxLayout* column = pageColumn(page);
    column->addWidget(figureGrid(s, page));
    column->addSpacing(8);
    column->addWidget(sectionTitle("dialogueVsAction", page));
    column->addWidget(dialogueVsAction(s, page));
    column->addSpacing(8);
    column->addWidget(sectionTitle("contentBreakdown", page));
    // With an empty list the loop below adds nothing, so the message stands alone under its
    // heading.
    if (s.elementTypeStats.isEmpty())
        column->addWidget(emptyText("noContentData", page));
    for (const ElementTypeStat& t : s.elementTypeStats)
        column->addWidget(breakdownRow(t, page));
    // Either scene may be absent. The section appears when at least one is there, and a single
    // card takes the full width because it holds the sole stretch in the row.
    if (s.longestScene || s.shortestScene) {
        column->addSpacing(8);
        column->addWidget(sectionTitle("sceneExtremes", page));
        auto* extremes = new QHBoxLayout;
        extremes->setSpacing(12);
        if (s.longestScene)
            extremes->addWidget(extremeCard("longestScene", *s.longestScene, page), 1);
        if (s.shortestScene)
            extremes->addWidget(extremeCard("shortestScene", *s.shortestScene, page), 1);
        column->addLayout(extremes);
    }
    // The stretch collects spare height at the bottom; without it the rows would spread out over a
    // tall dialog.
    column->addStretch();
    return page;
}

QWidget* StatisticsDialog::buildCharacters(const ScriptStatistics& s)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("charactersPage"));
    QVBoxLayout* column = pageColumn(page);
    column->addWidget(sectionTitle("dialogueDistribution", page));
    if (s.topCharactersByDialogue.isEmpty()) {
        column->addWidget(emptyText("noCharacterDialogueData", page));
    } else {
        QList<StatisticsBarChart::Bar> bars;
        // The chart takes the leading entries in the order the statistics give them, without
        // sorting. Five characters give five bars, twenty give eight. The type is spelled out
        // because the limit is an int and the size a qsizetype.
        for (qsizetype i = 0; i < std::min<qsizetype>(CharacterChartBars, s.topCharactersByDialogue.size()); ++i) {
            const CharacterDialogueStat& c = s.topCharactersByDialogue[i];
            // The label on the axis is cut but the hover box has the full name, so two names that
            // look alike on the axis can still be told apart. The index chooses the colour when
            // the character has none of its own.
            bars.append({statisticsBarLabel(c.name, CharacterLabelLimit), double(c.wordCount), statisticsBarColor(c.color, i),
                         c.name + QLatin1Char('\n') + wordsText(c.wordCount) + QLatin1Char('\n') + grouped(c.dialogueCount)
                             + QLatin1Char(' ') + statsText("dialogueBlocks")});
        }
        auto* chart = new StatisticsBarChart(page);
        chart->setObjectName(QStringLiteral("dialogueChart"));
        // The chart copies the bars, so the local list may go out of scope after this.
        chart->setBars(bars);
        column->addWidget(chart);
    }
    // The full list is tested apart from the chart's list, so one can be filled while the other
    // shows its empty message.
    if (!s.characterDialogueStats.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(sectionTitle("allCharacters", page));
        for (qsizetype i = 0; i < s.characterDialogueStats.size(); ++i) {
            const CharacterDialogueStat& c = s.characterDialogueStats[i];
            // Ranks count from 1 and colours from 0. A character without its own colour gets the
            // same one here as in the chart when it has the same position in both lists.
            column->addWidget(rankedRow(int(i + 1), statisticsBarColor(c.color, i), c.name,
                                        wordsText(c.wordCount) + QStringLiteral(" (") + QString::number(c.percentage)
                                            + QStringLiteral("%)"),
                                        page));
        }
    }
    column->addStretch();
    return page;
}

QWidget* StatisticsDialog::buildLocations(const ScriptStatistics& s)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("locationsPage"));
    QVBoxLayout* column = pageColumn(page);
    column->addWidget(sectionTitle("locationUsage", page));
    if (s.topLocations.isEmpty()) {
        column->addWidget(emptyText("noLocationData", page));
    } else {
        QList<StatisticsBarChart::Bar> bars;
        // Built like the characters' chart, with at most 6 bars. The length of a bar is a number
        // of scenes here, not of words, and labels are cut after 15 units: a name of 16 shows its
        // first 15 and the dots.
        for (qsizetype i = 0; i < std::min<qsizetype>(LocationChartBars, s.topLocations.size()); ++i) {
            const LocationStat& l = s.topLocations[i];
            bars.append({statisticsBarLabel(l.name, LocationLabelLimit), double(l.sceneCount), statisticsBarColor(l.color, i),
                         l.name + QLatin1Char('\n') + grouped(l.sceneCount) + QStringLiteral(" scenes")});
        }
        auto* chart = new StatisticsBarChart(page);
        chart->setObjectName(QStringLiteral("locationChart"));
        chart->setBars(bars);
        column->addWidget(chart);
    }
    // As with the characters, this list does not depend on the chart above having any bars.
    if (!s.locationStats.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(sectionTitle("allLocations", page));
        for (qsizetype i = 0; i < s.locationStats.size(); ++i) {
            const LocationStat& l = s.locationStats[i];
            column->addWidget(rankedRow(int(i + 1), statisticsBarColor(l.color, i), l.name,
                                        grouped(l.sceneCount) + QStringLiteral(" scenes (") + QString::number(l.percentage)
                                            + QStringLiteral("%)"),
                                        page));
        }
    }
    column->addStretch();
    return page;
}

void StatisticsDialog::changeEvent(QEvent* event)
{
    // The base class sees the event first, as other kinds of change are its business; the language
    // is the one handled here.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void StatisticsDialog::retranslate()
{
    setWindowTitle(statsText("dialogTitle"));
    setAccessibleDescription(statsText("dialogDescription"));
    findChild<QLabel*>(QStringLiteral("dialogTitle"))->setText(statsText("dialogTitle"));
    // Changing the text leaves the tab itself in place, so the current tab stays selected.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabText(i, statsText(m_tabs->tabBar()->tabData(i).toString()));
    // The pages are built from the figures and the catalogue together.
    render();
}

} // namespace lumora
