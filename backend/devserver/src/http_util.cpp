/*
 * Turns request bodies into JSON and JSON into responses for the handlers. The error builders
 * return only a body; the HTTP status is set when a reply function sends it. Bad or absent input
 * comes back as nullopt or an empty string.
 */
#include "http_util.h"

#include "common/json_depth.h"

namespace lumora::devserver {

void replyJson(httplib::Response &res, int status, const nlohmann::json &body) {
    res.status = status;
    // Invalid UTF-8 is replaced rather than thrown on, so text from outside cannot make the reply
    // itself fail.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// The body goes out as it stands, so the caller must pass finished JSON.
void replyRawJson(httplib::Response &res, int status, const std::string &body) {
    res.status = status;
    res.set_content(body, "application/json");
}

std::optional<nlohmann::json> parseBody(const httplib::Request &req) {
    // Before any parse: a small body nested 100,000 deep would bring down whatever recurses over it.
    if (jsonNestsDeeperThan(req.body, kMaxBodyDepth))
        return std::nullopt;
    // With exceptions off, bad input, including an empty body, yields a discarded value. The
    // literal null is valid JSON and is returned.
    auto json = nlohmann::json::parse(req.body, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

nlohmann::json gatewayError(const std::string &message) { return {{"message", message}}; }

nlohmann::json authError(int status, const std::string &errorCode, const std::string &message) {
    return {{"code", status}, {"error_code", errorCode}, {"msg", message}};
}

nlohmann::json restError(const std::string &code, const std::string &message, const std::string &details,
                         const std::string &hint) {
    // "details" and "hint" stay in the body as null when empty, so the set of keys is the same for
    // every error.
    nlohmann::json body{{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}};
    if (!details.empty())
        body["details"] = details;
    if (!hint.empty())
        body["hint"] = hint;
    return body;
}

nlohmann::json functionError(const std::string &message) { return {{"success", false}, {"error", message}}; }

std::string excerpt(const std::string &text, std::size_t max) {
    if (text.size() <= max)
        return text;
    std::size_t cut = max;
    // A byte of the form 10xxxxxx continues a character. If a two-byte letter fills bytes 63 and
    // 64, a limit of 64 moves back to 63.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // keep whole UTF-8 sequences
    return text.substr(0, cut) + "...";
}

// A missing header and an empty one look the same to the caller.
std::string header(const httplib::Request &req, const char *name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

}  // namespace lumora::devserver
