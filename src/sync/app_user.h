#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace lumora {

// Who uses the program: the guest (the anonymous id, no e-mail, "Guest") or an account.
struct AppUser {
    QString id;
    QString email;
    QString name;
    QString avatarUrl;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const AppUser&) const = default;
};

// From a backend user: the metadata's name, else the e-mail before "@", else "User".
AppUser appUserFromBackend(const nlohmann::json& user, const QDateTime& now);
AppUser guestUser(const QString& anonymousId, const QDateTime& now);
// The display name rule alone, for a backend user.
QString displayNameOf(const nlohmann::json& user);

// The cached form under "lumora_auth_user": JSON with the dates as ISO text. Unreadable text, or one
// without an id, is no user.
QString appUserToJson(const AppUser& user);
std::optional<AppUser> appUserFromJson(const QString& text);

} // namespace lumora
