#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumora {

class BackgroundWork;

// The progress of a long job, window-modal so the writer cannot touch what the job is working on,
// shown only when the job announces it (after its delay) and closed when the job ends. Cancel asks the
// job to stop and disappears once the job can no longer stop safely. No event loop of its own.
class WorkProgressDialog : public QDialog {
    Q_OBJECT
public:
    WorkProgressDialog(BackgroundWork& work, const QString& label, QWidget* parent);

    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The title and the text above the bar.
    void setLabel(const QString& label);

    // From now on, every time a job of `work` announces its progress, a dialog over parent shows it,
    // with the text label() gives at that moment and again whenever the language changes.
    static void follow(BackgroundWork& work, QWidget* parent, std::function<QString()> label);

protected:
    void changeEvent(QEvent* event) override;
    void reject() override; // Escape and the window's close button cancel, as the button does

private:
    void retranslate();
    void update(qint64 done, qint64 total, bool cancellable);

    BackgroundWork& m_work;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace lumora
