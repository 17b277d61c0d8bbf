#pragma once

#include "state/shortcut_registry.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumora {

struct ShortcutAvailability {
    bool available = true;
    bool isReserved = false;
    std::optional<QString> conflictsWith; // the first other action id, in registry order
};

// The user's key bindings ("ShortcutsStore"): platform defaults overlaid with the saved map of the
// preferences. Every accepted change asks the preferences to be saved through the save hook (the
// UIStore), which writes `exportShortcuts()` into the record. UI thread only.
class ShortcutsStore : public QObject {
    Q_OBJECT
public:
    explicit ShortcutsStore(ShortcutPlatform platform, QObject* parent = nullptr);

    ShortcutPlatform platform() const { return m_platform; }
    bool isLoaded() const { return m_isLoaded; }
    const std::optional<QString>& currentUserId() const { return m_currentUserId; }
    // Every binding, keyed by action id; ids unknown to the registry that came from a saved map are kept.
    const QHash<QString, ShortcutBinding>& shortcuts() const { return m_shortcuts; }

    void setSaveHook(std::function<void()> save) { m_save = std::move(save); }

    void initializeShortcuts(const QString& userId, const std::optional<QString>& savedJson);
    // Refused (logged, nothing stored) when reserved or taken by another enabled action.
    bool updateShortcut(const QString& id, const ShortcutBinding& binding);
    void resetShortcut(const QString& id);
    void resetAllShortcuts();

    ShortcutBinding getShortcut(const QString& id) const;
    QString getShortcutString(const QString& id) const; // canonical text
    // The shown combination of an action's binding ("Not set" when disabled).
    QString displayShortcut(const QString& id) const;
    ShortcutAvailability isShortcutAvailable(const ShortcutBinding& binding, const QString& editingId) const;
    // The action bound to the press, first in registry order; none for a press without a key value.
    std::optional<QString> matchEvent(const KeyPress& press) const;
    QString exportShortcuts() const; // JSON text of the whole map

Q_SIGNALS:
    void shortcutsChanged();
    void loadedChanged(bool loaded);

private:
    ShortcutPlatform m_platform;
    QHash<QString, ShortcutBinding> m_shortcuts;
    bool m_isLoaded = false;
    std::optional<QString> m_currentUserId;
    std::function<void()> m_save;
};

} // namespace lumora
