/*
 * Establishes who a request comes from. checkApiKey writes the 401 answer itself, whereas caller()
 * leaves the response alone and returns either a Caller or a problem that message() puts into
 * words. A bearer token passes the signature and expiry checks, then the role and id checks, and
 * last a database query about its session. Database exceptions from that query reach whoever
 * called.
 */
#include "gateway.h"

#include <chrono>

#include "crypto.h"
#include "http_util.h"

namespace lumora::devserver {

std::string CallerCheck::message() const {
    switch (problem) {
    case Problem::None: return {};
    case Problem::BadToken: return "Invalid JWT";
    case Problem::ExpiredToken: return "JWT expired";
    case Problem::SessionEnded: return "Session not found";
    }
    return {};
}

// Accepts only the 36-character lowercase form, with dashes at 8, 13, 18 and 23; uppercase digits
// are refused.
bool isUuid(const std::string &text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool Gateway::checkApiKey(const httplib::Request &req, httplib::Response &res) const {
    const std::string key = header(req, "apikey");
    if (key.empty()) {
        replyJson(res, 401, gatewayError("No API key found in request"));
        return false;
    }
    if (!constantTimeEquals(key, m_settings.publishableKey)) {
        replyJson(res, 401, gatewayError("Invalid API key"));
        return false;
    }
    return true;
}

CallerCheck Gateway::caller(const httplib::Request &req) const {
    CallerCheck check;
    const std::string authorization = header(req, "Authorization");
    static const std::string bearer = "Bearer ";
    std::string token;
    // The scheme must match exactly, including case and the space. Any other non-empty header is a
    // bad token, not an anonymous call; an absent or empty one leaves the token empty.
    if (authorization.size() > bearer.size() && authorization.compare(0, bearer.size(), bearer) == 0)
        token = authorization.substr(bearer.size());
    else if (!authorization.empty()) {
        check.problem = CallerCheck::Problem::BadToken;
        return check;
    }

    // The public key sent as a bearer token is not a JWT, so it has to be recognised before
    // verifyJwt would reject it.
    if (token.empty() || constantTimeEquals(token, m_settings.publishableKey)) {
        check.caller = Caller{"anon", {}, {}, {{"role", "anon"}}};
        return check;
    }

    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    JwtCheck jwt = verifyJwt(token, m_settings.jwtSecret, now);
    if (jwt.outcome == JwtCheck::Outcome::Expired) {
        check.problem = CallerCheck::Problem::ExpiredToken;
        return check;
    }
    // Malformed tokens and wrong signatures share one problem, so the client cannot tell them
    // apart.
    if (jwt.outcome != JwtCheck::Outcome::Valid) {
        check.problem = CallerCheck::Problem::BadToken;
        return check;
    }
    const auto &claims = jwt.claims;
    const std::string role = claims.value("role", std::string());
    // The type is tested because get on a non-string throws. A missing or odd value becomes "",
    // which isUuid then refuses.
    const std::string sub = claims.contains("sub") && claims["sub"].is_string() ? claims["sub"].get<std::string>() : "";
    const std::string session =
        claims.contains("session_id") && claims["session_id"].is_string() ? claims["session_id"].get<std::string>() : "";
    // Only account tokens are issued here; a validly signed token naming any other role is refused
    // rather than handed to SET ROLE.
    if (role != "authenticated" || !isUuid(sub) || !isUuid(session)) {
        check.problem = CallerCheck::Problem::BadToken;
        return check;
    }
    // isUuid has already passed both ids, so the casts get well-formed input. Asking on each call
    // means an unexpired token is refused as soon as the answer is no longer true.
    const Rows alive = m_db.execAsLogin("select auth.session_active($1::uuid, $2::uuid)", {session, sub});
    // A true boolean arrives as the text "t"; SQL NULL reads as an empty string and is refused as
    // well.
    if (alive.count() != 1 || alive.text(0, 0) != "t") {
        check.problem = CallerCheck::Problem::SessionEnded;
        return check;
    }
    check.caller = Caller{role, sub, session, claims};
    return check;
}

}  // namespace lumora::devserver
