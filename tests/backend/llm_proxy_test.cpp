#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "backend_env.h"
#include "chat_stand_in.h"
#include "devserver_process.h"

namespace lumora::test::backend {
namespace {

// Goes into the proxy's settings, is expected in the Authorization header it sends on, and is
// searched for in the answers the caller sees.
const std::string kKey = "sk-stand-in-key-7f3a9c1e5b";

// Builds a new valid request on each call, so a test can change one field without affecting later
// requests.
json chatRequest() {
    return {{"messages", {{{"role", "system"}, {"content", "You write scenes."}}, {{"role", "user"}, {"content", "A chase."}}}},
            {"temperature", 0.7},
            {"maxTokens", 2000}};
}

class LlmProxy : public ::testing::Test {
protected:
    // Members are initialised in the order of their declarations below: standIn must exist before
    // its URL goes into the proxy's settings, and proxy must have its port before api is built.
    // Keep the declarations in that order.
    LlmProxy()
        : proxy({{"LUMORA_LLM_URL", standIn.url()}, {"LUMORA_LLM_KEY", kKey}, {"LUMORA_LLM_MODEL", "stand-in-model"}}),
          api("127.0.0.1", proxy.port(), backend().key) {}

    Reply call(const json &body, const std::string &token) { return api.post("/functions/v1/llm-proxy", body, token); }

    ChatStandIn standIn;
    DevserverProcess proxy;
    Api api;
    Api fixtureApi;
    Account account = signUp(fixtureApi);
};

TEST_F(LlmProxy, RelaysMessagesAndAnswersContentAndUsage) {
    standIn.answer(200, json{{"id", "chat-1"},
                             {"model", "stand-in-model"},
                             {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", "[HEADING] INT. ROOF - NIGHT"}}}}}},
                             {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 34}, {"total_tokens", 46}}}}
                            .dump());
    json request = chatRequest();
    // The caller's model must lose to the one in LUMORA_LLM_MODEL, as the received body shows
    // further down.
    request["model"] = "a-costlier-model";
    const Reply reply = call(request, account.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["success"], true);
    EXPECT_EQ(reply.body["content"], "[HEADING] INT. ROOF - NIGHT");
    EXPECT_EQ(reply.body["usage"], (json{{"promptTokens", 12}, {"completionTokens", 34}, {"totalTokens", 46}}));

    const auto received = standIn.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].authorization, "Bearer " + kKey);
    // Compares the whole body, so a field passed on beyond these four fails too. The caller's
    // maxTokens has to arrive as max_tokens.
    EXPECT_EQ(received[0].body, (json{{"model", "stand-in-model"},
                                      {"messages", chatRequest()["messages"]},
                                      {"temperature", 0.7},
                                      {"max_tokens", 2000}}));
}

TEST_F(LlmProxy, EndpointFailuresGiveAClearErrorThatNeverQuotesTheKey) {
    struct Case {
        const char *name;
        int status;
        std::string body;
        const char *error;
    };
    // Three of the four bodies contain the key, so a proxy that copied the endpoint's text into
    // its answer would be caught. The last two come with status 200 and still count as failures.
    const Case cases[] = {
        {"key refused", 401, json{{"error", {{"message", "Incorrect API key provided: " + kKey}}}}.dump(),
         "The AI service answered with HTTP 401"},
        {"endpoint failing", 500, "upstream exploded", "The AI service answered with HTTP 500"},
        {"answer not JSON", 200, "<html>" + kKey, "The AI service sent an answer without content"},
        {"answer without choices", 200, json{{"echo", kKey}}.dump(), "The AI service sent an answer without content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        standIn.answer(c.status, c.body);
        const Reply reply = call(chatRequest(), account.accessToken);
        EXPECT_EQ(reply.status, 502) << reply.raw;
        EXPECT_EQ(reply.body, (json{{"success", false}, {"error", c.error}}));
        EXPECT_EQ(reply.raw.find(kKey), std::string::npos);
    }
}

TEST_F(LlmProxy, BadRequestsAndCallersWithoutAccountNeverReachTheEndpoint) {
    struct Case {
        const char *name;
        std::string body;
        std::string token;
        int status;
    };
    // Swaps a single field of a valid request, so a refusal can be put down to that field.
    auto with = [](const char *key, json value) {
        json body = chatRequest();
        body[key] = std::move(value);
        return body.dump();
    };
    const std::string token = account.accessToken;
    const Case cases[] = {
        {"no messages", json{{"temperature", 0.7}}.dump(), token, 400},
        {"empty messages", with("messages", json::array()), token, 400},
        {"unknown role", with("messages", {{{"role", "tool"}, {"content", "x"}}}), token, 400},
        {"content not text", with("messages", {{{"role", "user"}, {"content", 5}}}), token, 400},
        {"temperature above 2", with("temperature", 3), token, 400},
        {"maxTokens of 0", with("maxTokens", 0), token, 400},
        {"maxTokens as text", with("maxTokens", "many"), token, 400},
        {"body not JSON", "{\"messages\": [", token, 400},
        {"public key only", chatRequest().dump(), "", 401},
        {"token of no account", chatRequest().dump(), "x.y.z", 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sent as raw text, because the truncated body among the cases cannot be written as a json
        // value.
        const Reply reply = api.send("POST", "/functions/v1/llm-proxy", c.body, c.token);
        EXPECT_EQ(reply.status, c.status) << reply.raw;
        EXPECT_EQ(reply.body["success"], false);
        EXPECT_TRUE(reply.body["error"].is_string() && !reply.body["error"].get<std::string>().empty());
    }
    EXPECT_TRUE(standIn.received().empty());
}

TEST(LlmProxyWithoutSettings, AnswersThatTheServiceIsNotConfigured) {
    // The default client talks to the shared backend, which has to run without the AI settings for
    // this test to hold.
    Api api;
    const Account account = signUp(api);
    const Reply reply = api.post("/functions/v1/llm-proxy", chatRequest(), account.accessToken);
    EXPECT_EQ(reply.status, 503) << reply.raw;
    EXPECT_EQ(reply.body, (json{{"success", false}, {"error", "The AI service is not configured on this server"}}));
}

TEST(LlmProxyUnreachable, AnswersThatTheServiceCouldNotBeReached) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // before there is any HTTP status to report.
    DevserverProcess proxy({{"LUMORA_LLM_URL", "http://127.0.0.1:1/v1/chat/completions"}, {"LUMORA_LLM_KEY", kKey}});
    Api fixtureApi;
    const Account account = signUp(fixtureApi);
    Api api("127.0.0.1", proxy.port(), backend().key);
    const Reply reply = api.post("/functions/v1/llm-proxy", chatRequest(), account.accessToken);
    EXPECT_EQ(reply.status, 502) << reply.raw;
    EXPECT_EQ(reply.body, (json{{"success", false}, {"error", "The AI service could not be reached"}}));
}

}  // namespace
}  // namespace lumora::test::backend
