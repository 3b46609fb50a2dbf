/*
 * Sends requests through the HTTP client to a fake service and checks both ends: the outcome the
 * caller gets and the request the service logged. An answer of whatever status tested here is an
 * HttpResponse, while a refused connection, an overrun time limit or a body that cannot be written
 * as JSON ends as a TransportFailure. That failure's too_slow flag then selects the text shown to
 * the user. The time limit and the proxy come from process-wide settings, so tests that change
 * them do so for a limited stretch.
 */
#include <gtest/gtest.h>

#include "account/http.hpp"
#include "account/login.hpp"
#include "account_fixture.hpp"

namespace qh {
namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // The prefix belongs to the service's paths: the proxy test spells it out as
    // /pre/api/desktop/me, while the logged path expected below is /api/desktop/token without it.
    test::FakeService service {"/pre"};
    test::AccountEnv env {std::make_shared<test::MemoryStore>(), service.base()};
};

TEST_F(HttpClientTest, SendsJsonBodiesWithTheProductsHeaders) {
    account::HttpClient agent = account::new_agent("9.8.7");
    account::HttpRequest request;
    request.method = "POST";
    request.url = service.base() + "/api/desktop/token";
    nlohmann::json body = {{"verifier", "v"}, {"code", "c"}};
    auto outcome = account::send_json(agent, request, body);
    ASSERT_TRUE(std::holds_alternative<account::HttpResponse>(outcome));
    EXPECT_EQ(std::get<account::HttpResponse>(outcome).status, 401);  // an answer, not a failure

    auto logged = service.requests().back();
    EXPECT_EQ(logged["path"], "/api/desktop/token");
    // The members were given as verifier, code but go out as code, verifier, because
    // nlohmann::json sorts its keys. The body is written with an indent of two spaces.
    EXPECT_EQ(logged["body"], "{\n  \"code\": \"c\",\n  \"verifier\": \"v\"\n}");
    EXPECT_EQ(logged["headers"]["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(logged["headers"]["user-agent"], "Quillhaven/9.8.7 (Linux)");
    // An Expect header would let the client hold the body back until the server gives a go-ahead.
    EXPECT_FALSE(logged["headers"].contains("expect"));

    // ordered_json keeps insertion order, so z must arrive before a. If send_json turned the value
    // into a plain json on the way, the members would be sorted and this would fail.
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["z"] = 1;
    record["a"] = {{"k", true}};
    (void)account::send_json(agent, request, record);
    EXPECT_EQ(service.requests().back()["body"], "{\n  \"z\": 1,\n  \"a\": {\n    \"k\": true\n  }\n}");
}

TEST_F(HttpClientTest, BodilessPostHasNoFormContentType) {
    account::HttpRequest request;
    request.method = "POST";
    request.url = service.base() + "/api/desktop/sign-out";
    auto outcome = account::new_agent("1").send(request);
    ASSERT_TRUE(std::holds_alternative<account::HttpResponse>(outcome));
    auto logged = service.requests().back();
    EXPECT_EQ(logged["body"], "");
    // Some HTTP libraries label every POST as form data by default; a request without a body must
    // not carry such a label.
    EXPECT_FALSE(logged["headers"].contains("content-type"));
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswers) {
    // The service is told to answer this path with 404 and a text. Both have to reach the caller,
    // so a failing status does not cost the body.
    service.control("fail", {{"path", "/api/x"}, {"status", 404}, {"body", "nope"}});
    account::HttpRequest request;
    request.url = service.base() + "/api/x";
    auto outcome = account::new_agent("1").send(request);
    ASSERT_TRUE(std::holds_alternative<account::HttpResponse>(outcome));
    EXPECT_EQ(std::get<account::HttpResponse>(outcome).status, 404);
    EXPECT_EQ(std::get<account::HttpResponse>(outcome).body, "nope");
}

TEST_F(HttpClientTest, ASilentServiceEndsAtTheTimeLimit) {
    service.control("fail", {{"path", "/api/slow"}, {"hang", true}});
    // Made before the default is changed, so it shows the built-in 20000 milliseconds. It gets a
    // limit of its own further down.
    account::HttpClient agent = account::new_agent("1");
    EXPECT_EQ(agent.time_limit(), std::chrono::milliseconds(20000));
    // Tests shorten every later agent's limit, and give it back.
    account::set_agent_time_limit(std::chrono::milliseconds(300));
    EXPECT_EQ(account::new_agent("1").time_limit(), std::chrono::milliseconds(300));
    // An empty optional brings back the built-in limit. Without this call the 300 milliseconds
    // would stay in force for agents made by later tests in the same process.
    account::set_agent_time_limit(std::nullopt);
    EXPECT_EQ(account::new_agent("1").time_limit(), std::chrono::milliseconds(20000));
    // This changes the one agent only and lets the hanging request end after 0.3 seconds instead
    // of 20.
    agent.set_time_limit(std::chrono::milliseconds(300));
    account::HttpRequest request;
    request.url = service.base() + "/api/slow";
    auto outcome = agent.send(request);
    ASSERT_TRUE(std::holds_alternative<account::TransportFailure>(outcome));
    EXPECT_NE(std::get<account::TransportFailure>(outcome).description.find("Timeout"), std::string::npos)
        << std::get<account::TransportFailure>(outcome).description;
    // The service was reached and answered too late: the text says so, not that it is unreachable.
    EXPECT_TRUE(std::get<account::TransportFailure>(outcome).too_slow);
    // With too_slow set the text speaks of a server that took too long; the refused connection in
    // a later test gives the text for an unreachable one. Both are different messages for the same
    // alternative of the outcome.
    AppError error = account::account_error_text(std::get<account::TransportFailure>(outcome));
    EXPECT_EQ(error.kind(), ErrorKind::Network);
    EXPECT_EQ(error.message(), "Der Quillhaven-Server hat zu lange nicht geantwortet.");
}

TEST_F(HttpClientTest, UnwritableJsonIsNotSent) {
    // The log is compared with its length before the call, so the check holds whatever the service
    // has logged already.
    std::size_t before = service.requests().size();
    account::HttpRequest request;
    request.method = "POST";
    request.url = service.base() + "/api/desktop/token";
    // The byte FF can never occur in UTF-8, so the value cannot be written as JSON text. The
    // caller sees this as a failed outcome and not as an exception, and nothing goes to the
    // service.
    auto outcome = account::send_json(account::new_agent("1"), request, nlohmann::json {{"code", "\xFF"}});
    EXPECT_TRUE(std::holds_alternative<account::TransportFailure>(outcome));
    EXPECT_EQ(service.requests().size(), before);
}

TEST(HttpClient, ARefusedConnectionIsATransportFailure) {
    // Bind a port and close it again: nothing listens there.
    int port = 0;
    {
        auto listener = account::bind_callback_listener();
        ASSERT_TRUE(listener);
        port = listener->port;
    }
    account::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/desktop/me";
    auto outcome = account::new_agent("1").send(request);
    ASSERT_TRUE(std::holds_alternative<account::TransportFailure>(outcome));
    EXPECT_FALSE(std::get<account::TransportFailure>(outcome).description.empty());
    // A refusal comes at once, so it must not count as slowness.
    EXPECT_FALSE(std::get<account::TransportFailure>(outcome).too_slow);
    EXPECT_EQ(account::account_error_text(std::get<account::TransportFailure>(outcome)).message(), "Der Quillhaven-Server ist gerade nicht erreichbar.");
}

TEST_F(HttpClientTest, GoesThroughTheProxyUnlessTheHostIsExempt) {
    // The fake service also answers proxied requests; the target itself has no listener.
    int closed_port = 0;
    {
        auto spare = account::bind_callback_listener();
        ASSERT_TRUE(spare);
        // The number outlives the listener, which closes at the end of the scope. A direct
        // connection to this port is then refused, so an answer can only have come through the
        // proxy.
        closed_port = spare->port;
    }
    test::ScopedEnv proxy("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(service.port())).c_str());
    account::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/pre/api/desktop/me";
    auto outcome = account::new_agent("1").send(request);
    ASSERT_TRUE(std::holds_alternative<account::HttpResponse>(outcome));
    EXPECT_EQ(std::get<account::HttpResponse>(outcome).status, 401);
    // The Host header names the closed target port and not the service's own port, as a proxied
    // request has to.
    EXPECT_EQ(service.requests().back()["headers"]["host"], "127.0.0.1:" + std::to_string(closed_port));

    // HTTP_PROXY is still set here. The second entry of the list exempts the host, the client
    // connects directly, and the closed port turns the same request into a failure.
    test::ScopedEnv exempt("NO_PROXY", "example.invalid,127.0.0.1");
    EXPECT_TRUE(std::holds_alternative<account::TransportFailure>(account::new_agent("1").send(request)));
}

TEST(Proxy, TakesTheFirstValidVariableInItsOrder) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"http_proxy", "http://127.0.0.1:1"}}, "http://127.0.0.1:1"},
        {{{"HTTPS_PROXY", "http://127.0.0.1:2"}, {"HTTP_PROXY", "http://127.0.0.1:3"}}, "http://127.0.0.1:2"},
        {{{"ALL_PROXY", "socks5://127.0.0.1:4"}, {"HTTPS_PROXY", "http://127.0.0.1:2"}}, "socks5://127.0.0.1:4"},
        {{{"all_proxy", ""}, {"https_proxy", "127.0.0.1:5"}}, "127.0.0.1:5"},
        {{{"ALL_PROXY", "http://"}, {"HTTP_PROXY", "http://127.0.0.1:6"}}, "http://127.0.0.1:6"},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<test::ScopedEnv>> env;
        // All six names are cleared before a case sets its own, so proxy settings of the machine
        // cannot leak into the result. The guards are held by pointer, so a growing vector moves
        // the pointers and not the guards.
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
            env.push_back(std::make_unique<test::ScopedEnv>(name, nullptr));
        for (auto [name, value] : c.set) env.push_back(std::make_unique<test::ScopedEnv>(name, value));
        EXPECT_EQ(account::proxy_from_environment(), c.expected);
    }
}

}  // namespace
}  // namespace qh
