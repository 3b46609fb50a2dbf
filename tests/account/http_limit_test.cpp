// The per-request answer limit of the HTTP client, against a loopback server: a body within the
// limit is read whole, a longer one is read no further and keeps its status.
#include <string>

#include <gtest/gtest.h>

#include "account/http.hpp"
#include "support/loopback_server.hpp"

using namespace qh;

// The limit is inclusive: with 1000 allowed, a body of 1000 bytes is returned and one of 1001 is
// not. A body over the limit comes back empty instead of cut off, and body_too_long is what tells
// it from a truly empty answer such as the 404 case.
TEST(HttpAnswerLimit, ALongerBodyKeepsItsStatusWithoutTheBody) {
    test::LoopbackServer server;
    struct Case { std::string name; int status; std::size_t size; bool with_length; bool too_long; };
    const Case cases[] = {
        {"at the limit", 200, 1000, true, false},
        {"one byte over", 403, 1001, true, true},
        {"over, without a length", 500, 5000, false, true},
        {"far over, sent in pieces", 200, 3u << 20, true, true},
        {"empty", 404, 0, true, false},
    };
    for (const auto& c : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the index
        // and the paths run from /0 to /4. A copy in the loop would break this.
        std::string path = "/" + std::to_string(&c - cases);
        server.set(path, test::Route(c.status, std::string(c.size, 'b'), c.with_length, 4096));
        account::HttpRequest request;
        request.url = server.url(path);
        request.answer_limit = 1000;
        auto outcome = account::new_agent("0.0.0").send(request);
        // Even an overlong body is an answer and not a transport failure. The assertion also
        // guards the std::get below, which throws on the other alternative.
        ASSERT_TRUE(std::holds_alternative<account::HttpResponse>(outcome)) << c.name;
        const auto& response = std::get<account::HttpResponse>(outcome);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body_too_long, c.too_long) << c.name;
        EXPECT_EQ(response.body.size(), c.too_long ? 0 : c.size) << c.name;
    }
}

TEST(HttpAnswerLimit, WithoutALimitTheBodyIsReadWhole) {
    test::LoopbackServer server;
    // 2u << 20 is 2097152 bytes, far above the limit used in the other test; answer_limit keeps
    // its default here.
    server.set("/x", test::Route(200, std::string(2u << 20, 'b')));
    account::HttpRequest request;
    request.url = server.url("/x");
    auto outcome = account::new_agent("0.0.0").send(request);
    ASSERT_TRUE(std::holds_alternative<account::HttpResponse>(outcome));
    EXPECT_EQ(std::get<account::HttpResponse>(outcome).body.size(), 2u << 20);
    EXPECT_FALSE(std::get<account::HttpResponse>(outcome).body_too_long);
}
