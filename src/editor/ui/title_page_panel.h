#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace lumora {

class ScriptStore;
class TitlePageController;

// The collapsible title page above the script text: two columns of fields in a shaded box, and under
// it a toggle row. Keys typed in a field stay in the field; a click, Enter, Space or Down on the toggle
// row toggles; Down anywhere in the collapsed panel expands; Escape anywhere in the window but a field
// collapses. The collapsed state lives in ScriptStore.
class TitlePagePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int ANIMATION_MS = 300;
    static constexpr int MAX_BOX_HEIGHT = 500;

    // Both must outlive the panel.
    TitlePagePanel(ScriptStore& store, TitlePageController& controller, QWidget* parent = nullptr);
    ~TitlePagePanel() override;

    bool isExpanded() const;
    void setExpanded(bool expanded);
    // The editing widget of a field (a line edit, or a plain text edit for contactInfo); null for an
    // unknown name.
    QWidget* field(const QString& name) const { return m_fields.value(name); }
    QWidget* toggleRow() const { return m_toggle; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    QWidget* buildBox();
    QWidget* buildField(const QString& name, const QString& labelKey, const QString& placeholderKey);
    QWidget* buildToggle();
    // A left click on the toggle row: turns the panel on release; true when the event was one.
    bool isToggleClick(QEvent* event);
    void showTitlePage();
    void showCollapsed();
    bool isField(const QObject* object) const;

    ScriptStore& m_store;
    TitlePageController& m_controller;
    QWidget* m_box = nullptr;
    QWidget* m_toggle = nullptr;
    QLabel* m_chevron = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_heightAnimation = nullptr;
    QPropertyAnimation* m_opacityAnimation = nullptr;
    QHash<QString, QWidget*> m_fields;
    bool m_showing = false; // filling the fields from the store, not typing
    const QEvent* m_fieldEscape = nullptr; // an Escape first delivered to a field; compared, never read
};

} // namespace lumora
