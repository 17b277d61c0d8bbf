#pragma once

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace lumora {

class SpellService;

// The "Spelling" card of the Editor tab: the switch that turns checking on and off and the dictionary's
// language, offered only among the installed dictionaries; a note names the interface languages that
// have none. Writes through the service at once and follows it. The service must outlive the card.
class SpellingSettingsCard : public QObject {
    Q_OBJECT
public:
    // Appends the card to `page`; the card's frame becomes the parent of this object.
    SpellingSettingsCard(SpellService& spelling, QVBoxLayout* page, QWidget* content);

    QWidget* frame() const { return m_frame; }
    QCheckBox* enabledSwitch() const { return m_enabled; }
    QComboBox* languageChoice() const { return m_language; }
    QLabel* note() const { return m_note; }

private:
    void syncFromService();

    SpellService& m_spelling;
    QWidget* m_frame = nullptr;
    QCheckBox* m_enabled = nullptr;
    QComboBox* m_language = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace lumora
