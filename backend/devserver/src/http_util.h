#pragma once

#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace lumora::devserver {

void replyJson(httplib::Response &res, int status, const nlohmann::json &body);
void replyRawJson(httplib::Response &res, int status, const std::string &body);

// Deepest nesting of arrays and objects a request body may have (a synced row is a handful deep).
inline constexpr std::size_t kMaxBodyDepth = 32;

// The request body as JSON; nullopt when it is not JSON at all or nests deeper than kMaxBodyDepth
// (checked on the bytes, before any parse).
std::optional<nlohmann::json> parseBody(const httplib::Request &req);

// Error bodies in the shape each part of the hosted API uses.
nlohmann::json gatewayError(const std::string &message);
nlohmann::json authError(int status, const std::string &errorCode, const std::string &message);
nlohmann::json restError(const std::string &code, const std::string &message, const std::string &details = {},
                         const std::string &hint = {});
nlohmann::json functionError(const std::string &message);

// Client-given text put into a message: cut short, so an answer never grows with its input.
std::string excerpt(const std::string &text, std::size_t max = 64);

std::string header(const httplib::Request &req, const char *name);

}  // namespace lumora::devserver
