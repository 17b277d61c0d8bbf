/*
 * Answers the sign-up, token, link, user and logout requests of an auth API from a Postgres
 * database. A handler validates its input, then runs its SQL inside guarded, which turns database
 * errors into JSON replies. Sign-up, the password grant and verify links end in createSession,
 * which stores a session with a hashed refresh token and lets sessionJson sign the access token;
 * the refresh grant swaps one refresh token for the next within the same session. Attempt limiters
 * for accounts, caller addresses and mails are asked before the costly work. Links are printed
 * after the transaction that stored their token hash.
 */
#include "auth_api.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>

#include "crypto.h"
#include "http_util.h"

namespace lumora::devserver {
namespace {

// Each transaction in this code runs under this one role, so which user's rows a query touches is
// decided by the id, e-mail or token hash passed to it.
const DbRole kAuthAdmin{"supabase_auth_admin", "{}", ""};
// Counted in bytes, not characters. The message in passwordProblem spells the number out, so both
// must change together.
constexpr std::size_t kMinPasswordLength = 6;
// Also checked by the password grant before hashing, which bounds the work a request can ask for.
// Lowering it would shut out accounts whose password is already longer.
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::size_t kMaxEmailLength = 254;
// Measured on the serialized JSON text, so quotes, braces and escapes count too.
constexpr std::size_t kMaxMetadataBytes = 16 * 1024;

// Wall-clock seconds since the Unix epoch, the form the iat and exp claims need. A steady clock
// would not do, because other machines could not compare its values.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The form the client checks too: something@something.something, no blanks.
bool plausibleEmail(const std::string &email) {
    if (email.empty() || email.size() > kMaxEmailLength)
        return false;
    // The cast matters where char is signed: bytes of a UTF-8 letter would be negative there and
    // pass for blanks.
    for (char c : email)
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    const auto at = email.find('@');
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos)
        return false;
    const auto dot = email.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < email.size();
}

// Changes A to Z only and leaves UTF-8 bytes alone, whatever the locale. The queries compare with
// lower(email) and the limiters use the address as a key, so an address must pass through here
// before either.
std::string lowerAscii(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A missing field and one of another type both come back empty, so callers need a single check and
// a number in place of a string raises no exception.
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

// Keeps the unreserved URL characters and writes each other byte as % and two hex digits. A slash,
// 0x2F, gives hex[2] and hex[15], so "%2F". The loop variable is unsigned because isalnum and the
// hex index both need a value that is not negative.
std::string percentEncoded(const std::string &text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// A link's own address may bring a fragment of its own; the session's replaces it.
std::string withoutFragment(const std::string &address) {
    // Without a # find returns npos, and substr then keeps the whole address.
    return address.substr(0, address.find('#'));
}

}  // namespace

// Settings, database and gateway are kept as references and must outlive this object. An address
// gets ten times the free failures of an account, as several people may share one. The mail
// limiter starts from sixty times the base delay but keeps the same ceiling: a base of 1000 ms
// gives 60 s, unless authMaxDelayMs is lower. The dummy hash is made once here, so that
// passwordGrant has something to verify against when the e-mail is unknown.
AuthApi::AuthApi(const Settings &settings, Database &db, const Gateway &gateway, std::string publicUrl)
    : m_settings(settings), m_db(db), m_gateway(gateway), m_publicUrl(std::move(publicUrl)),
      m_dummyHash(hashPassword(randomToken(24))),
      m_accountAttempts(settings.authFreeFailures, std::chrono::milliseconds(settings.authBaseDelayMs),
                        std::chrono::milliseconds(settings.authMaxDelayMs)),
      m_addressAttempts(settings.authFreeFailures * 10, std::chrono::milliseconds(settings.authBaseDelayMs),
                        std::chrono::milliseconds(settings.authMaxDelayMs)),
      m_mails(settings.authFreeFailures, std::chrono::milliseconds(settings.authBaseDelayMs) * 60,
              std::chrono::milliseconds(settings.authMaxDelayMs)) {}

// Entries are tried in order as prefixes, and the first match returns the requested address whole,
// with its own path and query. The list must not be empty, as its first entry is the fallback.
std::string AuthApi::allowedRedirect(const std::string &requested) const {
    for (const std::string &allowed : m_settings.redirectAllowList) {
        if (requested.compare(0, allowed.size(), allowed) != 0)
            continue;
        // "http://localhost:3000" must not admit "http://localhost:3000.example.com".
        const char next = requested.size() > allowed.size() ? requested[allowed.size()] : '\0';
        if (next == '\0' || next == '/' || next == '?' || next == '#' || allowed.back() == '/')
            return requested;
    }
    return m_settings.redirectAllowList.front();
}

void AuthApi::mailLink(const char *what, const std::string &email, const std::string &type, const std::string &token,
                       const std::string &redirectTo) {
    // Type and token go in unencoded, so callers must pass values that need no escaping in a
    // query.
    std::string link = m_publicUrl + "/auth/v1/verify?type=" + type + "&token=" + token;
    // The address is checked here and again in verify, because whoever opens the link can edit it
    // first.
    if (!redirectTo.empty())
        link += "&redirect_to=" + percentEncoded(allowedRedirect(redirectTo));
    // Stands in for the e-mail of a hosted project.
    std::cout << "[Devserver] " << what << " link for " << email << ": " << link << std::endl;
}

// Takes the longer of the two waits. An empty account key means that just the address counts, as
// in signUp. Asking records nothing; the outcome has to be reported through recordFailure.
bool AuthApi::mustWait(const std::string &accountKey, const std::string &addressKey, httplib::Response &res) {
    const auto wait = std::max(accountKey.empty() ? std::chrono::milliseconds(0) : m_accountAttempts.waitFor(accountKey),
                               m_addressAttempts.waitFor(addressKey));
    if (wait.count() == 0)
        return false;
    // Rounds up to whole seconds, so 1 ms becomes 1 and 1500 ms becomes 2. Rounding down could
    // tell a client to retry after 0 seconds and have it refused again.
    const long long seconds = (wait.count() + 999) / 1000;
    res.set_header("Retry-After", std::to_string(seconds));
    replyJson(res, 429, authError(429, "over_request_rate_limit",
                                  "Too many attempts. Try again in " + std::to_string(seconds) + " seconds."));
    return true;
}

// Must skip an empty account key just as mustWait does, or unrelated callers would add up under
// one entry.
void AuthApi::recordFailure(const std::string &accountKey, const std::string &addressKey) {
    if (!accountKey.empty())
        m_accountAttempts.failed(accountKey);
    m_addressAttempts.failed(addressKey);
}

// Runs the handler and maps database failures to replies: 503 for a busy or lost database, which
// is worth a retry, and 500 for the rest. Other exception types pass through to the caller. A
// handler may answer early with a plain return.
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
            // The SQL state and message go to the log, while the client gets a general text that
            // shows nothing of the schema.
            std::cerr << "[Devserver] Auth database error " << e.sqlstate() << ": " << e.what() << "\n";
            replyJson(res, 500, authError(500, "unexpected_failure", "Internal error"));
        }
    }
}

// Reads the user inside the caller's transaction, so the answer shows what that transaction has
// just written, before it commits. The user must exist, as the first row is parsed unchecked. The
// refresh token is only passed through; storing its hash is up to the caller.
nlohmann::json AuthApi::sessionJson(Transaction &tx, const std::string &userId, const std::string &sessionId,
                                    const std::string &refreshToken) {
    const Rows row = tx.exec("select auth.user_json($1::uuid)", {userId});
    nlohmann::json user = nlohmann::json::parse(row.text(0, 0));
    const std::int64_t issued = nowSeconds();
    // One value feeds both the exp claim and expires_at, so client and token agree on the end.
    // Issued at 1000 with an expiry of 3600, both say 4600.
    const std::int64_t expires = issued + m_settings.jwtExpirySeconds;
    // The session_id claim ties the token to its row in auth.sessions. That is what lets a signed
    // token be refused with 403 in requireAccount once the session has ended.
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

// Runs in the caller's transaction, so the session, its token and whatever led to them are stored
// together or not at all. The session row comes first because the token row needs its id.
nlohmann::json AuthApi::createSession(Transaction &tx, const std::string &userId) {
    const std::string sessionId =
        tx.exec("insert into auth.sessions (user_id) values ($1::uuid) returning id", {userId}).text(0, 0);
    const std::string refresh = randomToken(32);
    // The table gets just the hash. The token itself leaves in the answer and cannot be read back
    // from the database later.
    tx.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id) values ($1, $2::uuid, $3::uuid)",
            {sha256Hex(refresh), userId, sessionId});
    tx.exec("update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
    return sessionJson(tx, userId, sessionId, refresh);
}

void AuthApi::signUp(const httplib::Request &req, httplib::Response &res) {
    const std::string addressKey = "address:" + req.remote_addr;
    // There is no account to count against yet, so sign-ups are limited by address alone.
    if (mustWait({}, addressKey, res))
        return;
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    const std::string email = lowerAscii(stringField(*body, "email"));
    const std::string password = stringField(*body, "password");
    if (!plausibleEmail(email))
        return replyJson(res, 400, authError(400, "validation_failed", "Unable to validate email address: invalid format"));
    if (const std::string problem = passwordProblem(password); !problem.empty()) {
        recordFailure({}, addressKey);
        return replyJson(res, 422, authError(422, "weak_password", problem));
    }
    // An absent or null "data" field leaves this empty object, which is what gets stored.
    nlohmann::json metadata = nlohmann::json::object();
    if (body->contains("data") && !(*body)["data"].is_null()) {
        metadata = (*body)["data"];
        if (!metadata.is_object() || metadata.dump().size() > kMaxMetadataBytes)
            return replyJson(res, 400, authError(400, "validation_failed", "User metadata must be a small JSON object"));
    }
    // Password hashing is slow by design, so it is done before the transaction opens and does not
    // hold one up.
    const std::string hash = hashPassword(password);
    const bool confirmNow = !m_settings.requireEmailConfirmation;
    // Empty when no confirmation is needed. The insert then gets a null for $5 instead of a hash,
    // so that no link can match the row.
    const std::string confirmation = confirmNow ? std::string() : randomToken(24);

    guarded(res, [&] {
        const auto answer = m_db.transaction(kAuthAdmin, [&](Transaction &tx) -> std::optional<nlohmann::json> {
            // $4 decides whether the account starts out confirmed, and $5, when not null, also
            // sets the time the link was sent. A taken address makes the insert return no row
            // rather than raise an error, so two sign-ups racing for one address need no separate
            // lookup.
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
            // A confirmed account is signed in at once and the answer is a session. Otherwise the
            // answer is the bare user, and the session has to wait for the link.
            if (confirmNow)
                return createSession(tx, userId);
            return nlohmann::json::parse(tx.exec("select auth.user_json($1::uuid)", {userId}).text(0, 0));
        });
        if (!answer) {
            // Counted as a failure, which slows down a caller who tries many addresses to learn
            // which are registered.
            recordFailure({}, addressKey);
            return replyJson(res, 422, authError(422, "user_already_exists", "User already registered"));
        }
        // Printed after the transaction has returned, so a failed sign-up hands out no link.
        if (!confirmNow)
            mailLink("Confirmation", email, "signup", confirmation, req.get_param_value("redirect_to"));
        replyJson(res, 200, *answer);
    });
}

// Looks the token up by its hash and clears that hash in the same update, so opening a link twice
// finds no row the second time. Types other than "recovery" take the confirmation branch, so the
// caller must have checked the type. A recovery link works for one hour, and its coalesce keeps an
// earlier confirmation date.
std::optional<nlohmann::json> AuthApi::verifiedSession(const std::string &type, const std::string &token) {
    return m_db.transaction(kAuthAdmin, [&](Transaction &tx) -> std::optional<nlohmann::json> {
        // Opening a recovery link proves the address as much as a confirmation does.
        const Rows verified =
            type == "recovery"
                ? tx.exec("update auth.users set recovery_token_hash = null, "
                          "email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                          "where recovery_token_hash = $1 and recovery_sent_at > now() - interval '1 hour' "
                          "returning id",
                          {sha256Hex(token)})
                : tx.exec("update auth.users set email_confirmed_at = now(), confirmation_token_hash = null, "
                          "updated_at = now() where confirmation_token_hash = $1 and email_confirmed_at is null "
                          "returning id",
                          {sha256Hex(token)});
        if (verified.count() == 0)
            return std::nullopt;
        // Shares the transaction with the update above, so a link is not used up when its session
        // cannot be created.
        return createSession(tx, verified.text(0, 0));
    });
}

void AuthApi::verify(const httplib::Request &req, httplib::Response &res) {
    const std::string type = req.get_param_value("type");
    const std::string token = req.get_param_value("token");
    // Decides the form of each answer below: empty means JSON, anything else a redirect. A
    // redirect_to off the list becomes the list's first entry, so the caller still gets a
    // redirect.
    const std::string redirect = req.has_param("redirect_to") ? allowedRedirect(req.get_param_value("redirect_to")) : "";
    const bool known = type == "signup" || type == "email" || type == "recovery";
    const auto redirectWithError = [&] {
        const std::string target = withoutFragment(redirect);
        res.status = 303;
        res.set_header("Location", target + (target.find('?') == std::string::npos ? "?" : "&") +
                                       "error=access_denied&error_code=otp_expired&error_description=" +
                                       percentEncoded("Email link is invalid or has expired"));
    };
    // Turns away oversized tokens before they are hashed or reach the database.
    if (!known || token.empty() || token.size() > 200) {
        if (!redirect.empty())
            return redirectWithError();
        return replyJson(res, 400, authError(400, "validation_failed", "Verify needs type=signup or recovery and a token"));
    }
    guarded(res, [&] {
        const std::optional<nlohmann::json> session = verifiedSession(type, token);
        if (redirect.empty()) {
            if (!session)
                return replyJson(res, 403, authError(403, "otp_expired", "Email link is invalid or has expired"));
            return replyJson(res, 200, *session);
        }
        if (!session)
            return redirectWithError();
        // The session travels in the fragment, which the browser never sends to any server.
        const nlohmann::json &s = *session;
        // 303 has the browser fetch the target with GET. The fragment carries the fields of the
        // JSON answer except the user, and reports type "email" as "signup".
        res.status = 303;
        res.set_header("Location", withoutFragment(redirect) + "#access_token=" + s["access_token"].get<std::string>() +
                                       "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                                       "&expires_in=" + std::to_string(s["expires_in"].get<int>()) +
                                       "&refresh_token=" + s["refresh_token"].get<std::string>() +
                                       "&token_type=bearer&type=" + (type == "recovery" ? "recovery" : "signup"));
    });
}

void AuthApi::recover(const httplib::Request &req, httplib::Response &res) {
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    const std::string email = lowerAscii(stringField(*body, "email"));
    if (!plausibleEmail(email))
        return replyJson(res, 400, authError(400, "validation_failed", "Unable to validate email address: invalid format"));
    // The "recover:" prefix keeps this count apart from that of resend, so using up one does not
    // block the other for the same address.
    if (m_mails.waitFor("recover:" + email).count() > 0)
        return replyJson(res, 429, authError(429, "over_email_send_rate_limit", "Email rate limit exceeded"));
    // Each accepted request counts as a failure, and nothing reports a success to this limiter, so
    // the count goes back only after a quiet hour. With 3 free failures, the fourth request still
    // passes but starts the delay, and a fifth within it gets 429. Counting before the lookup
    // treats unknown addresses the same way.
    m_mails.failed("recover:" + email);
    guarded(res, [&] {
        const std::string token = randomToken(24);
        const Rows found = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            // The new hash overwrites the old one, so just the latest recovery link works, and its
            // hour starts again.
            return tx.exec("update auth.users set recovery_token_hash = $2, recovery_sent_at = now() "
                           "where lower(email) = $1 returning id",
                           {email, sha256Hex(token)});
        });
        if (found.count() == 1)
            mailLink("Recovery", email, "recovery", token, req.get_param_value("redirect_to"));
        // The same answer whether or not the address has an account.
        replyJson(res, 200, nlohmann::json::object());
    });
}

void AuthApi::resend(const httplib::Request &req, httplib::Response &res) {
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    const std::string email = lowerAscii(stringField(*body, "email"));
    // Sign-up confirmations are the one type handled here; recovery mails are asked for through
    // recover.
    if (stringField(*body, "type") != "signup" || !plausibleEmail(email))
        return replyJson(res, 400, authError(400, "validation_failed", "Resend needs type=signup and an email"));
    if (m_mails.waitFor("resend:" + email).count() > 0)
        return replyJson(res, 429, authError(429, "over_email_send_rate_limit", "Email rate limit exceeded"));
    m_mails.failed("resend:" + email);
    guarded(res, [&] {
        const std::string token = randomToken(24);
        const Rows pending = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            // Matches unconfirmed accounts only and replaces the earlier token, so an older
            // confirmation link stops working.
            return tx.exec("update auth.users set confirmation_token_hash = $2, confirmation_sent_at = now() "
                           "where lower(email) = $1 and email_confirmed_at is null returning id",
                           {email, sha256Hex(token)});
        });
        if (pending.count() == 1)
            mailLink("Confirmation", email, "signup", token, req.get_param_value("redirect_to"));
        // Unknown and already confirmed addresses get this same empty answer.
        replyJson(res, 200, nlohmann::json::object());
    });
}

void AuthApi::token(const httplib::Request &req, httplib::Response &res) {
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
    // The grant type is read from the request's parameters, while the credentials come from the
    // JSON body.
    const std::string grant = req.get_param_value("grant_type");
    if (grant == "password")
        return passwordGrant(req, *body, res);
    if (grant == "refresh_token")
        return refreshGrant(*body, res);
    replyJson(res, 400, authError(400, "unsupported_grant_type",
                                  "grant_type must be password or refresh_token"));
}

void AuthApi::passwordGrant(const httplib::Request &req, const nlohmann::json &body, httplib::Response &res) {
    const std::string email = lowerAscii(stringField(body, "email"));
    const std::string password = stringField(body, "password");
    const std::string accountKey = "account:" + email;
    const std::string addressKey = "address:" + req.remote_addr;
    // Asked before the lookup and the hashing, so a blocked caller costs neither. A correct
    // password is refused too while the wait lasts.
    if (mustWait(accountKey, addressKey, res))
        return;
    if (email.empty() || password.empty() || password.size() > kMaxPasswordLength) {
        recordFailure(accountKey, addressKey);
        return replyJson(res, 400, authError(400, "invalid_credentials", "Invalid login credentials"));
    }
    guarded(res, [&] {
        // Just reads the row. The slow password check follows outside the transaction, and the
        // session gets a transaction of its own below.
        const Rows found = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            return tx.exec("select id, encrypted_password, email_confirmed_at is not null from auth.users "
                           "where lower(email) = $1",
                           {email});
        });
        const bool known = found.count() == 1;
        // The order of the operands matters: verifyPassword has to run for an unknown e-mail too,
        // against the dummy hash, so that both cases take similar time. With known first, the &&
        // would skip the hashing and a quick reply would show that no account exists.
        const bool passwordMatches = verifyPassword(known ? found.text(0, 1) : m_dummyHash, password) && known;
        if (!passwordMatches) {
            recordFailure(accountKey, addressKey);
            return replyJson(res, 400, authError(400, "invalid_credentials", "Invalid login credentials"));
        }
        // Clears the account's count but not the address's, so signing in to one account does not
        // reset the tally of guesses made at others from the same place.
        m_accountAttempts.succeeded(accountKey);
        // Comes after the password check, so only someone who knows the password learns that the
        // address is unconfirmed. Postgres writes a true boolean as "t" in text form.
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
            // Checks and revokes in one statement, so of two requests with the same token just one
            // gets a row. The other goes on to reusedRefresh, which tells a retry from a copy.
            const Rows used = tx.exec("update auth.refresh_tokens set revoked = true, revoked_at = now() "
                                      "where token_hash = $1 and not revoked returning user_id, session_id",
                                      {hash});
            if (used.count() == 0)
                return reusedRefresh(tx, refresh);
            const std::string userId = used.text(0, 0);
            const std::string sessionId = used.text(0, 1);
            // Must be derived exactly as in reusedRefresh, label included. If the two differed, a
            // retry could not find the successor and would end the session.
            const std::string next = derivedToken(m_settings.jwtSecret, "refresh:" + refresh);
            // The successor joins the same session, so the session id stays the same through any
            // number of refreshes and ending it reaches the latest token as well.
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

// The successor of a token is derived from it with the server's secret, so a retry of the same refresh
// (an answer lost on the way) gets the same pair back without the server keeping any token in the clear.
std::optional<nlohmann::json> AuthApi::reusedRefresh(Transaction &tx, const std::string &refresh) {
    const std::string hash = sha256Hex(refresh);
    const std::string next = derivedToken(m_settings.jwtSecret, "refresh:" + refresh);
    // A retry counts only if the token was revoked within refreshReuseSeconds and its successor is
    // still unused in the same session. With 10 seconds, a repeat after 4 gets the same refresh
    // token again with a newly signed access token; a repeat after 12 ends the session.
    const Rows retried = tx.exec(
        "select t.user_id, t.session_id from auth.refresh_tokens t "
        "where t.token_hash = $1 and t.revoked and t.revoked_at > now() - make_interval(secs => $2::int) "
        "and exists (select 1 from auth.refresh_tokens n where n.token_hash = $3 and not n.revoked "
        "and n.session_id = t.session_id)",
        {hash, std::to_string(m_settings.refreshReuseSeconds), sha256Hex(next)});
    if (retried.count() == 1)
        return sessionJson(tx, retried.text(0, 0), retried.text(0, 1), next);
    // Used again outside the interval, or after its successor was used: the token was copied, and the
    // whole session it belongs to ends.
    tx.exec("delete from auth.sessions where id in "
            "(select session_id from auth.refresh_tokens where token_hash = $1 and revoked)",
            {hash});
    // Makes refreshGrant answer 400. A token that was never issued ends up here too, but its hash
    // matches no row, so the delete above removes nothing.
    return std::nullopt;
}

// Writes the error reply itself, so a caller that gets nullopt must return without answering
// again. The problem is checked before check.caller is read.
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
    // A request can pass the gateway's check without belonging to a signed-in account, which is
    // not enough for these endpoints.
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
        // The account may be gone although its token still passes, so an SQL null is checked
        // before the text is used.
        if (user.count() != 1 || user.isNull(0, 0))
            return replyJson(res, 404, authError(404, "user_not_found", "User not found"));
        replyRawJson(res, 200, user.text(0, 0));
    });
}

void AuthApi::updateUser(const httplib::Request &req, httplib::Response &res) {
    guarded(res, [&] {
        // The caller first: nothing of an unknown caller's body is parsed or written out again.
        const auto caller = requireAccount(req, res);
        if (!caller)
            return;
        const auto body = parseBody(req);
        if (!body || !body->is_object())
            return replyJson(res, 400, authError(400, "bad_json", "Could not parse request body as JSON"));
        // These start out as SQL nulls. A field the request leaves out stays null, and the
        // coalesce in the update then keeps the stored value.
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
            hash = hashPassword(password);
        }
        if (body->contains("data")) {
            const auto &data = (*body)["data"];
            // A null "data" is refused here, whereas signUp takes it as absent.
            if (!data.is_object() || data.dump().size() > kMaxMetadataBytes)
                return replyJson(res, 400, authError(400, "validation_failed", "User metadata must be a small JSON object"));
            metadata = data.dump();
        }
        try {
            const Rows user = m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
                // The || merges metadata by top-level key: stored {"a":1,"b":2} with a given
                // {"b":3} becomes {"a":1,"b":3}. A nested object is replaced whole, and a key left
                // out of the request stays.
                tx.exec("update auth.users set email = coalesce($2, email), "
                        "encrypted_password = coalesce($3, encrypted_password), "
                        "raw_user_meta_data = raw_user_meta_data || coalesce($4::jsonb, '{}'), "
                        "updated_at = now() where id = $1::uuid",
                        {caller->userId, email, hash, metadata});
                return tx.exec("select auth.user_json($1::uuid)", {caller->userId});
            });
            replyRawJson(res, 200, user.text(0, 0));
        } catch (const DbError &e) {
            // 23505 is Postgres's unique violation, raised here when another account has the new
            // address. It must be caught inside the handler, because guarded would answer 500;
            // other errors are thrown on to it.
            if (e.sqlstate() != "23505")
                throw;
            replyJson(res, 422, authError(422, "email_exists",
                                          "A user with this email address has already been registered"));
        }
    });
}

void AuthApi::logout(const httplib::Request &req, httplib::Response &res) {
    // Without a scope the sign-out is global and ends all of the user's sessions, the current one
    // included.
    const std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
    if (scope != "global" && scope != "local" && scope != "others")
        return replyJson(res, 400, authError(400, "validation_failed", "scope must be global, local or others"));
    guarded(res, [&] {
        const auto caller = requireAccount(req, res);
        if (!caller)
            return;
        // Each branch returns the rows of its delete, although nobody reads them, because a
        // lambda's return statements must agree on one type.
        m_db.transaction(kAuthAdmin, [&](Transaction &tx) {
            if (scope == "local")
                return tx.exec("delete from auth.sessions where id = $1::uuid", {caller->sessionId});
            // Keeps the session this request was made with and ends the user's other ones.
            if (scope == "others")
                return tx.exec("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
                               {caller->userId, caller->sessionId});
            return tx.exec("delete from auth.sessions where user_id = $1::uuid", {caller->userId});
        });
        // 204 means success without a body, so no JSON is written. Deleting no rows gives the same
        // answer.
        res.status = 204;
    });
}

// Touches neither the database nor the gateway, so a good answer shows only that the server is
// handling requests.
void AuthApi::health(const httplib::Request &, httplib::Response &res) {
    replyJson(res, 200, {{"name", "GoTrue"}, {"version", "lumora-devserver"},
                         {"description", "Lumora development stand-in for the hosted auth API"}});
}

}  // namespace lumora::devserver
