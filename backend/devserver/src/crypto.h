#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumora::devserver {

// Call once before any other function here; false when libsodium cannot start.
bool initCrypto();

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

// `bytes` random bytes as unpadded base64url text.
std::string randomToken(std::size_t bytes);
// Random text of letters and digits only.
std::string randomAlphanumeric(std::size_t length);
std::string sha256Hex(std::string_view data);
// A token that only the holder of `secret` can compute from `seed` (HMAC-SHA256, base64url).
std::string derivedToken(std::string_view secret, std::string_view seed);

// Argon2id in libsodium's self-describing string form (algorithm, cost and salt included).
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string &hash, std::string_view password);

std::string signJwt(const nlohmann::json &claims, std::string_view secret);

struct JwtCheck {
    enum class Outcome { Valid, Malformed, BadSignature, Expired };
    Outcome outcome = Outcome::Malformed;
    nlohmann::json claims;
};

// Accepts only HS256 tokens signed with `secret` whose numeric `exp` lies after `nowSeconds`.
JwtCheck verifyJwt(std::string_view token, std::string_view secret, std::int64_t nowSeconds);

bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace lumora::devserver
