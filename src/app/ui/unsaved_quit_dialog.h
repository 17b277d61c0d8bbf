#pragma once

#include <QDialog>

class QPushButton;

namespace lumora {

// Asked when the writer quits while changes cannot be written: export the script to a file, keep
// trying (the window stays), or quit and lose them. Reports the answer once through chosen() and
// closes; closing it any other way counts as keep trying.
class UnsavedQuitDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Export, KeepTrying, Quit };

    UnsavedQuitDialog(const QString& reason, QWidget* parent = nullptr);

    QPushButton* button(Choice choice) const;

Q_SIGNALS:
    void chosen(lumora::UnsavedQuitDialog::Choice choice);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QPushButton* m_export = nullptr;
    QPushButton* m_keepTrying = nullptr;
    QPushButton* m_quit = nullptr;
};

} // namespace lumora
