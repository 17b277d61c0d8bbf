#pragma once

#include <QDialog>

class QScrollArea;
class QTabWidget;

namespace lumora {

class Scheduler;
class ScriptStore;
class StatisticsFeed;
struct ScriptStatistics;

// The statistics of the open script in three tabs (overview, characters, locations). The figures follow
// the script while the dialog is open: a written text and its derived lists redraw the tabs, keeping
// the tab and the scroll position. The store and the scheduler must outlive the dialog.
class StatisticsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int CharacterChartBars = 8;
    static constexpr int CharacterLabelLimit = 12;
    static constexpr int LocationChartBars = 6;
    static constexpr int LocationLabelLimit = 15;

    StatisticsDialog(ScriptStore& store, Scheduler& scheduler, QWidget* parent = nullptr);
    ~StatisticsDialog() override;

    StatisticsFeed& feed() { return *m_feed; }
    QTabWidget* tabs() const { return m_tabs; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void render();
    QWidget* buildOverview(const ScriptStatistics& s);
    QWidget* buildCharacters(const ScriptStatistics& s);
    QWidget* buildLocations(const ScriptStatistics& s);

    StatisticsFeed* m_feed = nullptr;
    QTabWidget* m_tabs = nullptr;
    QList<QScrollArea*> m_pages;
};

} // namespace lumora
