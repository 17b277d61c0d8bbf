#pragma once

#include "projects/ui/card_grid.h"

#include <vector>

namespace lumora {

class Notifier;
class ProjectsStore;
class ScriptLoader;
class UIStore;

// The "favorites" view: every favourite script as a card (1 to 4 columns by width), or the empty state.
// A card opens its script; its star clears the favourite. The stores must outlive the view.
class FavoritesView : public CardPage {
    Q_OBJECT
public:
    FavoritesView(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, Notifier& notifier,
                  QWidget* parent = nullptr);

    bool showsEmptyState() const { return showsMessage(); }
    // The cards in order, each named "favoriteCard" with the script id in the property "scriptId".
    using CardPage::cards;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuild();
    QWidget* buildCard(const QString& scriptId, const QString& title, int sceneCount);
    void removeFavorite(const QString& scriptId);

    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptLoader& m_loader;
    Notifier& m_notifier;
};

} // namespace lumora
