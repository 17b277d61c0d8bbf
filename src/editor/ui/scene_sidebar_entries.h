#pragma once

#include "editor/script_entities.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lumora {

// Small labelled badges laid out in rows that wrap to the width (heading parts, characters).
class BadgeStrip : public QWidget {
    Q_OBJECT
public:
    struct Badge {
        QString text;
        QColor border;
        QColor textColor;
    };
    explicit BadgeStrip(QWidget* parent = nullptr);
    void setBadges(const QList<Badge>& badges);
    const QList<Badge>& badges() const { return m_badges; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 200)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays out the badges for a width; returns the height used.
    int layoutFor(int width, QList<QRect>* rects) const;
    // Fixed here, not taken from the style sheet, so measuring and drawing always agree.
    QFont m_font;
    QList<Badge> m_badges;
};

// The colour choice of a scene or outline entry: a dashed "No color" swatch then the palette, the
// current one ringed. Choosing closes it.
class ColorPopover : public QFrame {
    Q_OBJECT
public:
    ColorPopover(const QString& title, const QString& noColorText, const std::optional<QString>& current,
                 QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const std::optional<QString>& color);
};

// The left strip of an entry: the scene number written bottom to top (none for outline entries) and a
// 2-pixel bar in the entry's colour. Clicking it asks for the colour popover.
class NumberStrip : public QWidget {
    Q_OBJECT
public:
    NumberStrip(const QString& number, const std::optional<QString>& color, QWidget* parent = nullptr);
    const std::optional<QString>& color() const { return m_color; }
    QSize sizeHint() const override { return {20, m_number.isEmpty() ? 24 : 48}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_number;
    std::optional<QString> m_color;
};

// One row of the scene sidebar. Hover shows the regenerate button and the drag handle; the sidebar
// drives dragging and highlighting.
class SceneSidebarEntry : public QFrame {
    Q_OBJECT
public:
    struct Note {
        QString text;
        QString color;
        bool operator==(const Note&) const = default;
    };
    SceneSidebarEntry(const SceneEntity& scene, const QList<Note>& notes, bool aiBusy, QWidget* parent = nullptr);
    SceneSidebarEntry(const OutlineEntity& outline, QWidget* parent = nullptr);

    const QString& entryId() const { return m_id; }
    bool isScene() const { return m_isScene; }
    const std::optional<QString>& color() const { return m_color; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Half opacity while it is being dragged.
    void setDragged(bool dragged);
    // The colour popover at the strip (what clicking the strip does).
    void openColorPopover();

Q_SIGNALS:
    void activated(const QString& id);
    void colorChosen(const QString& id, const std::optional<QString>& color);
    void regenerateRequested(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_id;
    bool m_isScene = false;
    bool m_active = false;
    bool m_hovered = false;
    bool m_dragged = false;
    bool m_aiBusy = false;
    std::optional<QString> m_color;
    NumberStrip* m_strip = nullptr;
    QToolButton* m_regenerate = nullptr;
    QLabel* m_handle = nullptr;
};

} // namespace lumora
