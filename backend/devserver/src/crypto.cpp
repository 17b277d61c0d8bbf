/*
 * Wraps libsodium for text encoding, random tokens, digests, password hashes and HS256 JWTs.
 * Signing and checking a JWT share one HMAC helper and the base64url pair, so both work on the
 * same bytes: encoded header, a dot, encoded payload. Binary values are carried in std::string
 * between the steps and leave the token functions as text. Failures show up in three ways: an
 * empty optional or false for bad input, an outcome for a JWT, and an exception when password
 * hashing fails.
 */
#include "crypto.h"

#include "common/json_depth.h"

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace lumora::devserver {
namespace {

using Mac = std::array<unsigned char, crypto_auth_hmacsha256_BYTES>;

// The init/update/final form takes a key of any length, while libsodium's one-shot call expects
// exactly 32 bytes.
Mac hmacSha256(std::string_view key, std::string_view data) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    Mac mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    return mac;
}

}  // namespace

// sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so a repeated
// call still reports true.
bool initCrypto() { return sodium_init() >= 0; }

std::string base64UrlEncode(std::string_view bytes) {
    const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes a terminating zero: 32 bytes need 43 characters, so the buffer
    // holds 44.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size(), variant);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    // Four characters carry three bytes. The division rounds down and the extra 3 bytes leave
    // headroom: 43 characters give a buffer of 32 + 3 = 35 for 32 decoded bytes.
    std::string out(text.size() * 3 / 4 + 3, '\0');
    std::size_t length = 0;
    const char *end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still returns 0, so
    // the end must be compared with the end of the text. Without that test "abcd!x" would decode
    // as "abcd".
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The argument counts random bytes, not characters: 32 bytes become 43 characters.
std::string randomToken(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return base64UrlEncode(raw);
}

std::string randomAlphanumeric(std::size_t length) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(length);
    // A random byte modulo 62 would favour the first 8 letters, since 256 = 4 * 62 + 8;
    // randombytes_uniform has no such bias.
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))]);
    return out;
}

std::string sha256Hex(std::string_view data) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char *>(data.data()), data.size());
    // Two digits per byte and a terminating zero make 65 characters for a 32-byte digest; the
    // resize below drops the zero.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.resize(digest.size() * 2);
    return hex;
}

std::string hashPassword(std::string_view password) {
    std::array<char, crypto_pwhash_STRBYTES> out{};
    // A fresh salt is drawn on each call, so hashing the same password twice gives different
    // strings. Compare through verifyPassword, never by equality.
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return std::string(out.data());
}

bool verifyPassword(const std::string &hash, std::string_view password) {
    // Salt and cost are read from the stored string, so hashes made under other limits still
    // verify after the limits in hashPassword change.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string derivedToken(std::string_view secret, std::string_view seed) {
    // Equal inputs give the same 43-character token, so it can be computed again instead of being
    // stored.
    const Mac mac = hmacSha256(secret, seed);
    return base64UrlEncode(std::string_view(reinterpret_cast<const char *>(mac.data()), mac.size()));
}

// Adds no claims of its own. The caller must supply a numeric "exp", or verifyJwt will report the
// token as malformed.
std::string signJwt(const nlohmann::json &claims, std::string_view secret) {
    static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    const std::string signingInput = header + "." + base64UrlEncode(claims.dump());
    const Mac mac = hmacSha256(secret, signingInput);
    return signingInput + "." +
           base64UrlEncode(std::string_view(reinterpret_cast<const char *>(mac.data()), mac.size()));
}

// The outcome starts as Malformed, so a bare return reports that. Claims are filled in only for a
// valid token.
JwtCheck verifyJwt(std::string_view token, std::string_view secret, std::int64_t nowSeconds) {
    JwtCheck check;
    const auto firstDot = token.find('.');
    // Exactly two dots are required. A missing first dot carries npos over to secondDot, and
    // "a.b.c.d" fails the search for a third.
    const auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
        return check;
    const auto header = base64UrlDecode(token.substr(0, firstDot));
    const auto payload = base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
    const auto signature = base64UrlDecode(token.substr(secondDot + 1));
    if (!header || !payload || !signature)
        return check;
    // The header is parsed before the signature has been checked, so its nesting is limited first.
    if (jsonNestsDeeperThan(*header, 4))
        return check;
    const auto headerJson = nlohmann::json::parse(*header, nullptr, false);
    // The algorithm is fixed here, never taken from the token: "none" or another algorithm is refused.
    if (!headerJson.is_object() || headerJson.value("alg", std::string()) != "HS256")
        return check;
    // The MAC covers the encoded text as received, not JSON written out again, so key order and
    // spacing in the claims cannot change the result.
    const Mac expected = hmacSha256(secret, token.substr(0, secondDot));
    // The size test must come first, because sodium_memcmp reads expected.size() bytes from both
    // sides.
    if (signature->size() != expected.size() ||
        sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        check.outcome = JwtCheck::Outcome::BadSignature;
        return check;
    }
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number())
        return check;
    // The expiry second itself no longer counts: with "exp" 1000 the token is valid at 999 and
    // expired at 1000. Comparing as double also admits fractional values.
    if (claims["exp"].get<double>() <= static_cast<double>(nowSeconds)) {
        check.outcome = JwtCheck::Outcome::Expired;
        return check;
    }
    check.outcome = JwtCheck::Outcome::Valid;
    check.claims = std::move(claims);
    return check;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // sodium_memcmp takes a single length, so it is reached only with views of equal size.
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace lumora::devserver
