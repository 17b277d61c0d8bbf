#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace lumora {

class UIStore;
struct UiState;

// The "Editor" tab of the Settings view: font size (slider and size list, both bound to
// `editorFontSize`, with a preview in the script font), display options, editor modes, scene sidebar
// options, toolbar, and "Reset to Defaults". Every control writes through the store at once and follows
// the store when the value changes elsewhere. The store must outlive the page.
class EditorSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit EditorSettingsPage(UIStore& ui, QWidget* parent = nullptr);

    QSlider* fontSizeSlider() const { return m_slider; }
    QComboBox* fontSizeChoice() const { return m_sizes; }
    QWidget* preview() const { return m_preview; }
    // The switch of a setting by its field name ("paginationEnabled", "outlineVisible", ...).
    QCheckBox* switchFor(const QString& field) const;
    QPushButton* resetButton() const { return m_reset; }

private:
    void buildFontCard(QVBoxLayout* page, QWidget* content);
    void addSwitch(QVBoxLayout* card, const char* field, bool UiState::*value, void (UIStore::*setter)(bool));
    void syncFromStore();

    UIStore& m_ui;
    QSlider* m_slider = nullptr;
    QComboBox* m_sizes = nullptr;
    QWidget* m_preview = nullptr;
    QPushButton* m_reset = nullptr;
    struct Binding {
        QString field;
        QCheckBox* box;
        bool UiState::*value;
    };
    QList<Binding> m_switches;
};

} // namespace lumora
