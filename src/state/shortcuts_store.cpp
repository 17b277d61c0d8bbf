/*
 * Holds one binding per action id, built from the platform defaults and then overlaid with the
 * entries of a saved JSON text. Saved entries and edits both pass through normalized(), so later
 * comparisons can work on canonical text. A change made by update or reset goes into the map
 * first, then shortcutsChanged is emitted, then the save hook runs if one is set. Loading emits
 * signals too but does not call the hook, as its data came from the record. Conflict checks and
 * key matching both walk the registry, so its order settles ties.
 */
#include "state/shortcuts_store.h"

#include "common/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("ShortcutsStore");

// Inserts one entry for each registry action, so a map built here has no gaps and a lookup by a
// registry id finds a real binding.
QHash<QString, ShortcutBinding> platformDefaults(ShortcutPlatform platform)
{
    QHash<QString, ShortcutBinding> map;
    for (const ShortcutAction& a : shortcutActions())
        map.insert(a.id, defaultShortcut(a.id, platform));
    return map;
}

// Single characters are kept in lower case; a cleared binding carries nothing.
ShortcutBinding normalized(const ShortcutBinding& binding)
{
    // Whatever key or modifiers came with a disabled binding are dropped here, so cleared bindings
    // compare equal.
    if (!binding.enabled)
        return ShortcutBinding::disabled();
    ShortcutBinding b = binding;
    // Names longer than one character keep their case: "P" becomes "p", while "Enter" and "F5"
    // stay as they are.
    if (b.key.size() == 1)
        b.key = b.key.toLower();
    return b;
}

bool isModifierName(const QString& name)
{
    return name == QLatin1String("ctrl") || name == QLatin1String("alt") || name == QLatin1String("shift") ||
           name == QLatin1String("meta");
}

// One saved entry; none when it is not a well-formed binding.
std::optional<ShortcutBinding> bindingFromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto key = value.find("key");
    const auto modifiers = value.find("modifiers");
    const auto enabled = value.find("enabled");
    // All three fields must be present with the right type; there is no default for a missing
    // "enabled" or "modifiers".
    if (key == value.end() || !key->is_string() || modifiers == value.end() || !modifiers->is_array() ||
        enabled == value.end() || !enabled->is_boolean())
        return std::nullopt;
    ShortcutBinding binding;
    binding.key = QString::fromStdString(key->get<std::string>());
    binding.enabled = enabled->get<bool>();
    for (const auto& m : *modifiers) {
        if (!m.is_string())
            return std::nullopt;
        const QString name = QString::fromStdString(m.get<std::string>());
        // One unknown modifier rejects the whole entry. Skipping just that name would turn
        // ["ctrl", "hyper"] into a plain ctrl binding that nobody saved.
        if (!isModifierName(name))
            return std::nullopt;
        binding.modifiers.append(name);
    }
    // An empty key is accepted only for a disabled entry, which is how a cleared binding is
    // exported.
    if (binding.enabled && binding.key.isEmpty())
        return std::nullopt;
    return normalized(binding);
}

bool sameCombination(const KeyPress& press, const ShortcutBinding& binding)
{
    if (binding.key.toLower() != press.key.toLower())
        return false;
    const auto has = [&](const char* name) { return binding.modifiers.contains(QLatin1String(name)); };
    // All four flags must agree, not just those the binding lists: ctrl+shift+p does not trigger a
    // binding for ctrl+p.
    return press.ctrl == has("ctrl") && press.alt == has("alt") && press.shift == has("shift") &&
           press.meta == has("meta");
}

} // namespace

ShortcutsStore::ShortcutsStore(ShortcutPlatform platform, QObject* parent)
    : QObject(parent), m_platform(platform), m_shortcuts(platformDefaults(platform))
{
}

void ShortcutsStore::initializeShortcuts(const QString& userId, const std::optional<QString>& savedJson)
{
    // Restarting from the defaults keeps an earlier user's bindings from showing through, and
    // fills in actions the saved text lacks.
    m_shortcuts = platformDefaults(m_platform);
    if (savedJson) {
        // The last argument turns parse exceptions off; bad text comes back as a discarded value,
        // and the defaults stay in force.
        const nlohmann::json parsed = nlohmann::json::parse(savedJson->toStdString(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            log::warn(kTag, QStringLiteral("Failed to parse saved shortcuts: %1")
                                .arg(parsed.is_discarded() ? QStringLiteral("not valid JSON")
                                                           : QStringLiteral("not an object of bindings")));
        } else {
            for (auto it = parsed.begin(); it != parsed.end(); ++it) {
                const QString id = QString::fromStdString(it.key());
                const std::optional<ShortcutBinding> binding = bindingFromJson(it.value());
                if (!binding) {
                    log::warn(kTag, QStringLiteral("Ignoring malformed saved shortcut: %1").arg(id));
                    continue;
                }
                // Entries are stored without a check for reserved or duplicate combinations. If
                // two actions share one, matchEvent() answers with the first in registry order.
                m_shortcuts.insert(id, *binding);
            }
            log::info(kTag, QStringLiteral("Loaded custom shortcuts from preferences"));
        }
    }
    m_currentUserId = userId;
    const bool wasLoaded = m_isLoaded;
    // Set before the signals, so a slot that asks isLoaded() already gets true. Later loads emit
    // shortcutsChanged only, because the flag never goes back to false.
    m_isLoaded = true;
    Q_EMIT shortcutsChanged();
    if (!wasLoaded)
        Q_EMIT loadedChanged(true);
}

bool ShortcutsStore::updateShortcut(const QString& id, const ShortcutBinding& binding)
{
    if (!findShortcutAction(id)) {
        log::warn(kTag, QStringLiteral("Unknown shortcut action: %1").arg(id));
        return false;
    }
    const ShortcutBinding b = normalized(binding);
    // The action's own id is passed so that its present binding does not count as a conflict. A
    // disabled binding is available by definition, so clearing a shortcut gets through.
    const ShortcutAvailability availability = isShortcutAvailable(b, id);
    if (availability.isReserved) {
        log::warn(kTag, QStringLiteral("Cannot use reserved shortcut: %1").arg(b.canonical()));
        return false;
    }
    if (availability.conflictsWith) {
        log::warn(kTag, QStringLiteral("Shortcut conflict: %1 is used by %2").arg(b.canonical(), *availability.conflictsWith));
        return false;
    }
    m_shortcuts.insert(id, b);
    Q_EMIT shortcutsChanged();
    if (m_save)
        m_save();
    return true;
}

void ShortcutsStore::resetShortcut(const QString& id)
{
    // Puts the default back without asking isShortcutAvailable(), so the result may equal a
    // combination given to another action meanwhile.
    m_shortcuts.insert(id, defaultShortcut(id, m_platform));
    Q_EMIT shortcutsChanged();
    if (m_save)
        m_save();
}

void ShortcutsStore::resetAllShortcuts()
{
    m_shortcuts = platformDefaults(m_platform);
    Q_EMIT shortcutsChanged();
    if (m_save)
        m_save();
}

ShortcutBinding ShortcutsStore::getShortcut(const QString& id) const
{
    return m_shortcuts.value(id, ShortcutBinding::disabled());
}

QString ShortcutsStore::getShortcutString(const QString& id) const
{
    return getShortcut(id).canonical();
}

QString ShortcutsStore::displayShortcut(const QString& id) const
{
    return lumora::displayShortcut(getShortcut(id), m_platform);
}

ShortcutAvailability ShortcutsStore::isShortcutAvailable(const ShortcutBinding& binding,
                                                         const QString& editingId) const
{
    if (!binding.enabled)
        return {};
    const QString canonical = binding.canonical();
    // Reserved combinations are tested before conflicts, so a combination that is both is reported
    // as reserved, with no conflicting id.
    if (isReservedShortcut(canonical))
        return {false, true, std::nullopt};
    for (const ShortcutAction& a : shortcutActions()) {
        if (a.id == editingId)
            continue;
        const ShortcutBinding other = getShortcut(a.id);
        if (other.enabled && other.canonical() == canonical)
            return {false, false, a.id};
    }
    return {};
}

std::optional<QString> ShortcutsStore::matchEvent(const KeyPress& press) const
{
    if (press.key.isEmpty())
        return std::nullopt;
    // Ids outside the registry are kept for the record but never run anything.
    for (const ShortcutAction& a : shortcutActions()) {
        const ShortcutBinding binding = getShortcut(a.id);
        if (binding.enabled && sameCombination(press, binding))
            return a.id;
    }
    return std::nullopt;
}

QString ShortcutsStore::exportShortcuts() const
{
    // Registry order first, then kept unknown ids sorted, so the record reads the same on every save.
    QStringList ids;
    for (const ShortcutAction& a : shortcutActions())
        ids.append(a.id);
    QStringList unknown;
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
        if (!findShortcutAction(it.key()))
            unknown.append(it.key());
    }
    std::sort(unknown.begin(), unknown.end());
    ids.append(unknown);

    // The ordered type keeps insertion order; plain nlohmann::json would sort the members by key
    // and undo the order built above.
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const QString& id : ids) {
        const ShortcutBinding b = getShortcut(id);
        nlohmann::ordered_json entry;
        entry["key"] = b.key.toStdString();
        // Created even when there are no modifiers, so the entry holds [] and bindingFromJson()
        // accepts it on the next load.
        entry["modifiers"] = nlohmann::ordered_json::array();
        for (const QString& m : b.modifiers)
            entry["modifiers"].push_back(m.toStdString());
        entry["enabled"] = b.enabled;
        map[id.toStdString()] = std::move(entry);
    }
    return QString::fromStdString(map.dump());
}

} // namespace lumora
