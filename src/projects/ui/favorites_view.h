#pragma once

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QStackedWidget;

namespace lumora {

class Notifier;
class ProjectsStore;
class ScriptLoader;
class UIStore;

// The "favorites" view: every favourite script as a card (1 to 4 columns by width), or the empty state.
// A card opens its script; its star clears the favourite. The stores must outlive the view.
class FavoritesView : public QWidget {
    Q_OBJECT
public:
    FavoritesView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                  QWidget* parent = nullptr);

    bool showsEmptyState() const;
    // The cards in order, each named "favoriteCard" with the script id in the property "scriptId".
    std::vector<QWidget*> cards() const { return m_cards; }
    int columnCount() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutCards();
    QWidget* buildCard(const QString& scriptId, const QString& title, int sceneCount);
    void openScript(const QString& scriptId);
    void removeFavorite(const QString& scriptId);

    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptLoader& m_loader;
    Notifier& m_notifier;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<QWidget*> m_cards;
    int m_columns = 1;
};

} // namespace lumora
