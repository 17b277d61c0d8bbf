#include "auth_api.h"

#include <chrono>
#include <iostream>

#include "crypto.h"
#include "http_util.h"

namespace lumora::devserver {
namespace {

const DbRole kAuthAdmin{"supabase_auth_admin", "{}", ""};
constexpr std::size_t kMinPasswordLength = 6;
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::size_t kMaxEmailLength = 254;
constexpr std::size_t kMaxMetadataBytes = 16 * 1024;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The form the client checks too: something@something.something, no blanks.
bool plausibleEmail(const std::string &email) {
    if (email.empty() || email.size() > kMaxEmailLength)
        return false;
    for (char c : email)
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    const auto at = email.find('@');
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos)
        return false;
    const auto dot = email.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < email.size();
}

std::string lowerAscii(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string stringField(const nlohmann::json &body, const char *name) {
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Checks a password and metadata given for an account; an empty answer means they are fine.
std::string passwordProblem(const std::string &password) {
    if (password.size() < kMinPasswordLength)
        return "Password should be at least 6 characters.";
    if (password.size() > kMaxPasswordLength)
        return "Password is too long.";
    return {};
}

}  // namespace

AuthApi::AuthApi(const Settings &settings, Database &db, const Gateway &gateway, std::string publicUrl)
    : m_settings(settings), m_db(db), m_gateway(gateway), m_publicUrl(std::move(publicUrl)),
      m_dummyHash(hashPassword(randomToken(24))) {}

template <typename Handler>
void AuthApi::guarded(httplib::Response &res, Handler &&handler) {
    try {
        handler();
    } catch (const DbBusy &) {
        replyJson(res, 503, authError(503, "unexpected_failure", "Database busy, try again"));
    } catch (const DbError &e) {
        if (e.connectionLost()) {
            replyJson(res, 503, authError(503, "unexpected_failure", "Database unavailable"));
        } else {
            std::cerr << "[Devserver] Auth database error " << e.sqlstate() << ": " << e.what() << "\n";
            replyJson(res, 500, authError(500, "unexpected_failure", "Internal error"));
        }
    }
}

nlohmann::json AuthApi::sessionJson(Transaction &tx, const std::string &userId, const std::string &sessionId,
                                    const std::string &refreshToken) {
    const Rows row = tx.exec("select auth.user_json($1::uuid)", {userId});
    nlohmann::json user = nlohmann::json::parse(row.text(0, 0));
    const std::int64_t issued = nowSeconds();
    const std::int64_t expires = issued + m_settings.jwtExpirySeconds;
    const nlohmann::json claims{
        {"aud", "authenticated"},         {"exp", expires},
        {"iat", issued},                  {"iss", m_publicUrl + "/auth/v1"},
        {"sub", userId},                  {"email", user.value("email", std::string())},
        {"role", "authenticated"},        {"aal", "aal1"},
        {"session_id", sessionId},        {"is_anonymous", false},
        {"app_metadata", user["app_metadata"]}, {"user_metadata", user["user_metadata"]},
    };
    return {{"access_token", signJwt(claims, m_settings.jwtSecret)},
            {"token_type", "bearer"},
            {"expires_in", m_settings.jwtExpirySeconds},
            {"expires_at", expires},
            {"refresh_token", refreshToken},
            {"user", user}};
}

nlohmann::json AuthApi::createSession(Transaction &tx, const std::string &userId) {
    const std::string sessionId =
        tx.exec("insert into auth.sessions (user_id) values ($1::uuid) returning id", {userId}).text(0, 0);
    const std::string refresh = randomToken(32);
    tx.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id) values ($1, $2::uuid, $3::uuid)",
            {sha256Hex(refresh), userId, sessionId});
    tx.exec("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
    return sessionJson(tx, userId, sessionId, refresh);
}

void AuthApi::signUp(const httplib::Request &req, httplib::Response &res) {
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    const std::string email = lowerAscii(stringField(*body, "email"));
    const std::string password = stringField(*body, "password");
    if (!plausibleEmail(email))
        return replyJson(res, 400, authError(400, "validation_failed", "Unable to validate email address: invalid format"));
    if (const std::string problem = passwordProblem(password); !problem.empty())
        return replyJson(res, 422, authError(422, "weak_password", problem));
    nlohmann::json metadata = nlohmann::json::object();
    if (body->contains("data") && !(*body)["data"].is_null()) {
        metadata = (*body)["data"];
        if (!metadata.is_object() || metadata.dump().size() > kMaxMetadataBytes)
            return replyJson(res, 400, authError(400, "validation_failed", "User metadata must be a small JSON object"));
    }
    const std::string hash = hashPassword(password);
    const bool confirmNow = !m_settings.requireEmailConfirmation;
    const std::string confirmation = confirmNow ? std::string() : randomToken(24);

    guarded(res, [&] {
        const auto answer = m_db.transaction(kAuthAdmin, [&](Transaction &tx) -> std::optional<nlohmann::json> {
            const Rows created = tx.exec(
                "insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at, "
                "confirmation_token_hash, confirmation_sent_at) "
                "values ($1, $2, $3::jsonb, case when $4::boolean then now() end, $5::text, "
                "case when $5::text is not null then now() end) "
                "on conflict ((lower(email))) do nothing returning id",
                {email, hash, metadata.dump(), confirmNow ? "true" : "false",
                 confirmNow ? Param() : Param(sha256Hex(confirmation))});
            if (created.count() == 0)
                return std::nullopt;
            const std::string userId = created.text(0, 0);
            if (confirmNow)
                return createSession(tx, userId);
            return nlohmann::json::parse(tx.exec("select auth.user_json($1::uuid)", {userId}).text(0, 0));
        });
        if (!answer)
            return replyJson(res, 422, authError(422, "user_already_exists", "User already registered"));
        if (!confirmNow)
            // Stands in for the confirmation e-mail of a hosted project.
            std::cout << "[Devserver] Confirmation link for " << email << ": " << m_publicUrl
                      << "/auth/v1/verify?type=signup&token=" << confirmation << std::endl;
        replyJson(res, 200, *answer);
    });
}

void AuthApi::verify(const httplib::Request &req, httplib::Response &res) {
    const std::string type = req.get_param_value("type");
    const std::string token = req.get_param_value("token");
    if ((type != "signup" && type != "email") || token.empty() || token.size() > 200)
        return replyJson(res, 400, authError(400, "validation_failed", "Verify needs type=signup and a token"));
    guarded(res, [&] {
        const auto session = m_db.transaction(kAuthAdmin, [&](Transaction &tx) -> std::optional<nlohmann::json> {
            const Rows confirmed = tx.exec(
                "update auth.users set email_confirmed_at = now(), confirmation_token_hash = null, "
                "updated_at = now() where confirmation_token_hash = $1 and email_confirmed_at is null "
                "returning id",
                {sha256Hex(token)});
            if (confirmed.count() == 0)
                return std::nullopt;
            return createSession(tx, confirmed.text(0, 0));
        });
        if (!session)
            return replyJson(res, 403, authError(403, "otp_expired", "Email link is invalid or has expired"));
        replyJson(res, 200, *session);
    });
}

void AuthApi::token(const httplib::Request &req, httplib::Response &res) {
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    const std::string grant = req.get_param_value("grant_type");
    if (grant == "password")
        return passwordGrant(*body, res);
    if (grant == "refresh_token")
        return refreshGrant(*body, res);
    replyJson(res, 400, authError(400, "unsupported_grant_type",
                                  "grant_type must be password or refresh_token"));
}

void AuthApi::passwordGrant(const nlohmann::json &body, httplib::Response &res) {
    const std::string email = lowerAscii(stringField(body, "email"));
    const std::string password = stringField(body, "password");
    if (email.empty() || password.empty() || password.size() > kMaxPasswordLength)
        return replyJson(res, 400, authError(400, "invalid_credentials", "Invalid login credentials"));
    guarded(res, [&] {
        const Rows found = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            return tx.exec("select id, encrypted_password, email_confirmed_at is not null from auth.users "
                           "where lower(email) = $1",
                           {email});
        });
        const bool known = found.count() == 1;
        const bool passwordMatches = verifyPassword(known ? found.text(0, 1) : m_dummyHash, password) && known;
        if (!passwordMatches)
            return replyJson(res, 400, authError(400, "invalid_credentials", "Invalid login credentials"));
        if (m_settings.requireEmailConfirmation && found.text(0, 2) != "t")
            return replyJson(res, 400, authError(400, "email_not_confirmed", "Email not confirmed"));
        const std::string userId = found.text(0, 0);
        const nlohmann::json session =
            m_db.transaction(kAuthAdmin, [&](Transaction &tx) { return createSession(tx, userId); });
        replyJson(res, 200, session);
    });
}

void AuthApi::refreshGrant(const nlohmann::json &body, httplib::Response &res) {
    const std::string refresh = stringField(body, "refresh_token");
    if (refresh.empty() || refresh.size() > 200)
        return replyJson(res, 400, authError(400, "refresh_token_not_found",
                                             "Invalid Refresh Token: Refresh Token Not Found"));
    guarded(res, [&] {
        const std::string hash = sha256Hex(refresh);
        const auto session = m_db.transaction(kAuthAdmin, [&](Transaction &tx) -> std::optional<nlohmann::json> {
            const Rows used = tx.exec("update auth.refresh_tokens set revoked = true "
                                      "where token_hash = $1 and not revoked returning user_id, session_id",
                                      {hash});
            if (used.count() == 0) {
                // A refresh token used twice was copied: end the whole session it belongs to.
                tx.exec("delete from auth.sessions where id in "
                        "(select session_id from auth.refresh_tokens where token_hash = $1 and revoked)",
                        {hash});
                return std::nullopt;
            }
            const std::string userId = used.text(0, 0);
            const std::string sessionId = used.text(0, 1);
            const std::string next = randomToken(32);
            tx.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id) "
                    "values ($1, $2::uuid, $3::uuid)",
                    {sha256Hex(next), userId, sessionId});
            tx.exec("update auth.sessions set refreshed_at = now() where id = $1::uuid", {sessionId});
            return sessionJson(tx, userId, sessionId, next);
        });
        if (!session)
            return replyJson(res, 400, authError(400, "refresh_token_not_found",
                                                 "Invalid Refresh Token: Refresh Token Not Found"));
        replyJson(res, 200, *session);
    });
}

std::optional<Caller> AuthApi::requireAccount(const httplib::Request &req, httplib::Response &res) {
    const CallerCheck check = m_gateway.caller(req);
    if (check.problem == CallerCheck::Problem::SessionEnded) {
        replyJson(res, 403, authError(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
        return std::nullopt;
    }
    if (check.problem != CallerCheck::Problem::None) {
        replyJson(res, 401, authError(401, "bad_jwt", "invalid JWT: " + check.message()));
        return std::nullopt;
    }
    if (!check.caller->signedIn()) {
        replyJson(res, 401, authError(401, "no_authorization", "This endpoint requires a valid Bearer token"));
        return std::nullopt;
    }
    return check.caller;
}

void AuthApi::getUser(const httplib::Request &req, httplib::Response &res) {
    guarded(res, [&] {
        const auto caller = requireAccount(req, res);
        if (!caller)
            return;
        const Rows user = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            return tx.exec("select auth.user_json($1::uuid)", {caller->userId});
        });
        if (user.count() != 1 || user.isNull(0, 0))
            return replyJson(res, 404, authError(404, "user_not_found", "User not found"));
        replyRawJson(res, 200, user.text(0, 0));
    });
}

void AuthApi::updateUser(const httplib::Request &req, httplib::Response &res) {
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    Param email, hash, metadata;
    if (body->contains("email")) {
        const std::string given = lowerAscii(stringField(*body, "email"));
        if (!plausibleEmail(given))
            return replyJson(res, 400, authError(400, "validation_failed", "Unable to validate email address: invalid format"));
        email = given;
    }
    if (body->contains("password")) {
        const std::string password = stringField(*body, "password");
        if (const std::string problem = passwordProblem(password); !problem.empty())
            return replyJson(res, 422, authError(422, "weak_password", problem));
    }
    if (body->contains("data")) {
        const auto &data = (*body)["data"];
        if (!data.is_object() || data.dump().size() > kMaxMetadataBytes)
            return replyJson(res, 400, authError(400, "validation_failed", "User metadata must be a small JSON object"));
        metadata = data.dump();
    }
    guarded(res, [&] {
        const auto caller = requireAccount(req, res);
        if (!caller)
            return;
        if (body->contains("password"))
            hash = hashPassword(stringField(*body, "password"));
        try {
            const Rows user = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
                tx.exec("update auth.users set email = coalesce($2, email), "
                        "encrypted_password = coalesce($3, encrypted_password), "
                        "raw_user_meta_data = raw_user_meta_data || coalesce($4::jsonb, '{}'), "
                        "updated_at = now() where id = $1::uuid",
                        {caller->userId, email, hash, metadata});
                return tx.exec("select auth.user_json($1::uuid)", {caller->userId});
            });
            replyRawJson(res, 200, user.text(0, 0));
        } catch (const DbError &e) {
            if (e.sqlstate() != "23505")
                throw;
            replyJson(res, 422, authError(422, "email_exists",
                                          "A user with this email address has already been registered"));
        }
    });
}

void AuthApi::logout(const httplib::Request &req, httplib::Response &res) {
    const std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
    if (scope != "global" && scope != "local" && scope != "others")
        return replyJson(res, 400, authError(400, "validation_failed", "scope must be global, local or others"));
    guarded(res, [&] {
        const auto caller = requireAccount(req, res);
        if (!caller)
            return;
        m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            if (scope == "local")
                return tx.exec("delete from auth.sessions where id = $1::uuid", {caller->sessionId});
            if (scope == "others")
                return tx.exec("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
                               {caller->userId, caller->sessionId});
            return tx.exec("delete from auth.sessions where user_id = $1::uuid", {caller->userId});
        });
        res.status = 204;
    });
}

void AuthApi::health(const httplib::Request &, httplib::Response &res) {
    replyJson(res, 200, {{"name", "GoTrue"}, {"version", "lumora-devserver"},
                         {"description", "Lumora development stand-in for the hosted auth API"}});
}

}  // namespace lumora::devserver
