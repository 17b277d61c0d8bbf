#pragma once

#include "editor/toolbar_state.h"

#include <QHash>
#include <QWidget>

class QBoxLayout;
class QScrollArea;
class QSpacerItem;

namespace lumora {

class EditorActions;
class ShortcutsStore;
class ToolbarButton;
class UIStore;

// The bar under the editor text: bold, italic and underline, one button per element type, the outline
// button (while outlines are shown) and the page-break button (while pagination is on), each running
// its editor action and highlighted by the formatting state of the selection; on the right the font
// size buttons. Labels show only while the bar is wider than 1200 px. In the compact layout the bar
// scrolls sideways instead of centring its groups. Stores and actions outlive the bar.
class FormattingToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int LabelsMinWidth = 1200;

    FormattingToolbar(UIStore& ui, const ShortcutsStore& shortcuts, EditorActions& actions, QWidget* parent = nullptr);

    // By action id ("formatBold", "formatHeading", ..., "insertPageBreak"), or "outline",
    // "decreaseFontSize", "increaseFontSize"; null for anything else.
    ToolbarButton* button(const QString& id) const { return m_buttons.value(id); }
    const FormattingState& state() const { return m_tracker.state(); }
    bool labelsShown() const { return m_labelsShown; }

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    ToolbarButton* addButton(QLayout* row, const QString& id, const QString& icon);
    void build();
    void fitHeight();
    void runOutline();
    void refreshState();
    void refreshModes();
    void refreshFontSize();
    void refreshTips();
    void refreshLabels();

    UIStore& m_ui;
    const ShortcutsStore& m_shortcuts;
    EditorActions& m_actions;
    ToolbarState m_tracker;
    QHash<QString, ToolbarButton*> m_buttons;
    QScrollArea* m_scroll = nullptr;
    QBoxLayout* m_row = nullptr;
    QSpacerItem* m_lead = nullptr;
    bool m_labelsShown = false;
    bool m_compact = false;
};

} // namespace lumora
