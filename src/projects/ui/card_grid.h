#pragma once

#include <QFrame>
#include <QLabel>

#include <functional>
#include <vector>

class QColor;
class QGridLayout;
class QLabel;
class QStackedWidget;

namespace lumora {

class ScriptLoader;
class UIStore;

// The pieces shared by the card views (favourites, scenes, characters, locations, project).

// A card that calls back on a left click released inside it; child buttons keep their own clicks.
class ClickableCard : public QFrame {
public:
    ClickableCard(std::function<void()> onClick, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void()> m_onClick;
};

// Muted wrapped text of at most `lines` lines, the last one cut with an ellipsis when the text goes on;
// the whole text shows as its tooltip when cut.
class ClampedLabel : public QLabel {
public:
    ClampedLabel(const QString& text, int lines, QWidget* parent);
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString m_full;
    int m_lines;
};

// A fixed-size label showing one icon glyph, in the muted text colour unless a colour is given.
QLabel* iconLabel(const QString& name, int size, QWidget* parent, const QColor& color);
QLabel* iconLabel(const QString& name, int size, QWidget* parent);

// A script's card: a page icon, the title in bold ("cardTitle") and, when detail is not empty, a muted
// line under it ("cardScenes"); its layout is a QHBoxLayout that callers may add buttons to. The script
// id is in the property "scriptId".
ClickableCard* scriptCard(const QString& scriptId, const QString& title, const QString& detail,
                          std::function<void()> onClick, QWidget* parent);

// What a card click does: opens the script (of several quick clicks only the last one) and, once it is
// open, shows the editor.
void openScriptAndShow(ScriptLoader& loader, UIStore& ui, const QString& scriptId);

// Places the cards row by row in 1 to 4 equal columns, as many as cards of minWidth fit in width;
// returns the column count.
int placeCards(QGridLayout* grid, const std::vector<QWidget*>& cards, int width, int minWidth = 220);

// The frame of a card view: a header (icon, title, subtitle, count) over either a message (icon, title,
// text; the header hides for a message without one) or a grid of cards that reflows with the width.
class CardPage : public QWidget {
    Q_OBJECT
public:
    explicit CardPage(QWidget* parent = nullptr);

    void setHeader(const QString& icon, const QString& title, const QString& subtitle, const QString& count);
    void showMessage(const QString& icon, const QString& title, const QString& text, bool withHeader);
    // Takes the cards (made with cardParent() as parent) and shows them; drops the previous ones.
    void showCards(std::vector<QWidget*> cards);
    QWidget* cardParent() const { return m_gridHost; }

    bool showsMessage() const;
    QString messageTitle() const;
    QString messageText() const;
    QString countText() const;
    QString subtitleText() const;
    const std::vector<QWidget*>& cards() const { return m_cards; }
    int columnCount() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clearCards();
    void layoutCards();

    QWidget* m_header = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_count = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_message = nullptr;
    QLabel* m_messageIcon = nullptr;
    QLabel* m_messageTitle = nullptr;
    QLabel* m_messageText = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<QWidget*> m_cards;
    int m_columns = 1;
};

} // namespace lumora
