#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace lumora {

class PageLayoutPreference;
class SpellService;
class SpellingSettingsCard;
class UIStore;
struct UiState;

// The "Editor" tab of the Settings view: font size (slider and size list, both bound to
// `editorFontSize`, with a preview in the script font), display options, editor modes, scene sidebar
// options, toolbar, and "Reset to Defaults". Every control writes through the store at once and follows
// the store when the value changes elsewhere. With a page layout preference, a "Page layout" card
// chooses the layout and its options, written to the preference at once. Both must outlive the page.
class EditorSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit EditorSettingsPage(UIStore& ui, QWidget* parent = nullptr, PageLayoutPreference* pageLayout = nullptr);

    QSlider* fontSizeSlider() const { return m_slider; }
    QComboBox* fontSizeChoice() const { return m_sizes; }
    QWidget* preview() const { return m_preview; }
    // The switch of a setting by its field name ("paginationEnabled", "outlineVisible", ...).
    QCheckBox* switchFor(const QString& field) const;
    QPushButton* resetButton() const { return m_reset; }
    // The page layout card's controls; null without a preference.
    QComboBox* pageLayoutChoice() const { return m_layoutChoice; }
    QComboBox* paperChoice() const { return m_paperChoice; }
    // "twoLinesBeforeHeading", "contdForRepeatedSpeaker" or "sceneNumbers".
    QCheckBox* pageLayoutOption(const QString& name) const;
    // Adds the "Spelling" card above "Reset" (once); the service must outlive the page.
    void setSpellService(SpellService* spelling);
    SpellingSettingsCard* spellingCard() const { return m_spelling; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void buildFontCard(QVBoxLayout* page, QWidget* content);
    void addSwitch(QVBoxLayout* card, const char* field, bool UiState::*value, void (UIStore::*setter)(bool));
    void syncFromStore();
    void buildPageLayoutCard(QVBoxLayout* page, QWidget* content);
    void syncPageLayout();
    void writePageLayout();

    UIStore& m_ui;
    QSlider* m_slider = nullptr;
    QComboBox* m_sizes = nullptr;
    QWidget* m_preview = nullptr;
    QPushButton* m_reset = nullptr;
    QVBoxLayout* m_page = nullptr;
    SpellingSettingsCard* m_spelling = nullptr;
    PageLayoutPreference* m_pageLayout = nullptr;
    QComboBox* m_layoutChoice = nullptr;
    QComboBox* m_paperChoice = nullptr;
    QList<QCheckBox*> m_layoutOptions;
    struct Binding {
        QString field;
        QCheckBox* box;
        bool UiState::*value;
    };
    QList<Binding> m_switches;
};

} // namespace lumora
