/*
 * Builds AppUser values from backend JSON, from the guest's id or from the cached text, and writes
 * that cached text. Reading tolerates odd input: a missing or wrongly typed field becomes an empty
 * string or an invalid date.
 */
#include "sync/app_user.h"

#include "common/json_depth.h"

#include <QStringList>

namespace lumora {

namespace {
QString textOf(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QDateTime dateOf(const nlohmann::json& object, const char* name)
{
    return QDateTime::fromString(textOf(object, name), Qt::ISODateWithMs);
}

QString isoText(const QDateTime& date)
{
    // An invalid date becomes empty text, which dateOf() reads back as an invalid date.
    return date.isValid() ? date.toUTC().toString(Qt::ISODateWithMs) : QString();
}
} // namespace

QString displayNameOf(const nlohmann::json& user)
{
    // Missing metadata becomes null, which textOf() answers with empty text.
    const nlohmann::json metadata = user.is_object() && user.contains("user_metadata") ? user["user_metadata"] : nullptr;
    // Trimmed before the test, so a name of blanks counts as none.
    const QString name = textOf(metadata, "name").trimmed();
    if (!name.isEmpty())
        return name;
    const QString email = textOf(user, "email");
    const QString local = email.section(QLatin1Char('@'), 0, 0);
    return local.isEmpty() ? QStringLiteral("User") : local;
}

// updatedAt is the moment of the call, not a date from the backend, and avatarUrl stays empty. The
// id is not checked here.
AppUser appUserFromBackend(const nlohmann::json& user, const QDateTime& now)
{
    AppUser result;
    result.id = textOf(user, "id");
    result.email = textOf(user, "email");
    result.name = displayNameOf(user);
    result.createdAt = dateOf(user, "created_at");
    result.updatedAt = now;
    return result;
}

AppUser guestUser(const QString& anonymousId, const QDateTime& now)
{
    return AppUser{anonymousId, QString(), QStringLiteral("Guest"), QString(), now, now};
}

QString appUserToJson(const AppUser& user)
{
    nlohmann::ordered_json json{{"id", user.id.toStdString()},
                                {"email", user.email.toStdString()},
                                {"name", user.name.toStdString()}};
    // Left out when empty; reading gives an empty string for the absent key.
    if (!user.avatarUrl.isEmpty())
        json["avatarUrl"] = user.avatarUrl.toStdString();
    json["createdAt"] = isoText(user.createdAt).toStdString();
    json["updatedAt"] = isoText(user.updatedAt).toStdString();
    return QString::fromStdString(json.dump());
}

std::optional<AppUser> appUserFromJson(const QString& text)
{
    const std::string bytes = text.toStdString();
    // Nesting is checked before parsing. The parser is told not to throw, so malformed text yields
    // a discarded value that fails the object test below.
    if (bytes.empty() || jsonNestsDeeperThan(bytes, 8))
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    AppUser user{textOf(json, "id"),        textOf(json, "email"),     textOf(json, "name"),
                 textOf(json, "avatarUrl"), dateOf(json, "createdAt"), dateOf(json, "updatedAt")};
    if (user.id.isEmpty())
        return std::nullopt;
    return user;
}

} // namespace lumora
