#pragma once

#include "state/shortcuts_store.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumora {

class Clock;

// The "Shortcuts" tab of the Settings view: every action with its combination, recording a new
// combination by pressing it, clearing, resetting one or all. While an action records, every key
// press of the application comes here first and goes no further. The store and the clock outlive
// the page.
class ShortcutsSettingsPage : public QWidget {
    Q_OBJECT
public:
    // Asked before "Reset All to Defaults" runs; true goes ahead.
    using Confirmation = std::function<bool(const QString& message)>;

    ShortcutsSettingsPage(ShortcutsStore& store, Clock& clock, QWidget* parent = nullptr);
    ~ShortcutsSettingsPage() override;

    // Replaces the modal question (tests answer without a dialog).
    void setConfirmation(Confirmation confirm) { m_confirm = std::move(confirm); }

    const std::optional<QString>& recordingId() const { return m_recordingId; }
    void startRecording(const QString& id);
    void stopRecording();

    // The widgets of one action's row; null for an id without a row (or while loading).
    QLineEdit* fieldOf(const QString& id) const;
    QLabel* warningOf(const QString& id) const;
    QToolButton* resetButtonOf(const QString& id) const;
    QPushButton* resetAllButton() const { return m_resetAll; }

protected:
    void changeEvent(QEvent* event) override;
    // The fields' clicks.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A page that is no longer shown stops recording, or it would go on taking every key.
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    struct Row {
        QString id;
        QLineEdit* field = nullptr;
        QLabel* warning = nullptr;
        QToolButton* reset = nullptr;
    };

    void rebuild();
    void buildLoading(QVBoxLayout* layout);
    void buildLoaded(QVBoxLayout* layout);
    QWidget* buildInfoBox();
    QWidget* buildRow(const ShortcutAction& action);
    const Row* rowOf(const QString& id) const;
    void refreshFields();
    void showField(const Row& row);
    void recordPress(const KeyPress& press);
    void showRefusal(const ShortcutAvailability& availability);
    bool stopsOnClick(QObject* watched) const;
    bool filterWhileRecording(QObject* watched, QEvent* event);
    void confirmResetAll();

    ShortcutsStore& m_store;
    Clock& m_clock;
    Confirmation m_confirm;
    QWidget* m_content = nullptr;
    QPushButton* m_resetAll = nullptr;
    std::vector<Row> m_rows;
    std::optional<QString> m_recordingId;
    std::optional<ShortcutBinding> m_pending;
    qint64 m_recordingStartedMs = 0;
    QObject* m_recorder; // the application-wide filter while an action records; owned by the page
};

} // namespace lumora
