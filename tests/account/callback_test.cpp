/*
 * Fixes the text formats of the browser sign-in on strings alone, with no listener or service
 * running. The callback tests feed raw request bytes to the parser and compare path and query. The
 * others check the answer sent back to the browser, the random values with their challenge, and
 * the addresses the browser is sent to.
 */
#include <gtest/gtest.h>

#include "account/login.hpp"

namespace qh {
namespace {

struct ParseCase {
    std::string name;
    std::string bytes;
    std::optional<std::string> path;  // nullopt: no request line
    std::map<std::string, std::string> query;
};

TEST(CallbackRequest, ParsesTheRequestLine) {
    // The query is split before it is decoded: "code=a%26b" stays one member with the value "a&b",
    // where decoding first would cut it in two. Splitting a piece at its first "=" keeps "a=b"
    // whole as a value. Incomplete escapes such as "%2" stay as written, and the invalid bytes FF
    // and C3 each become one U+FFFD, which is EF BF BD in UTF-8.
    const std::vector<ParseCase> cases = {
        {"plain", "GET /callback?state=s1&code=c1 HTTP/1.1\r\nHost: x\r\n\r\n", "/callback", {{"state", "s1"}, {"code", "c1"}}},
        {"no query", "GET /favicon.ico HTTP/1.1\r\n", "/favicon.ico", {}},
        {"empty query", "GET /callback? HTTP/1.1\r\n", "/callback", {}},
        {"line feed only, no version", "GET /callback?code=1\n", "/callback", {{"code", "1"}}},
        {"method not checked", "BREW /callback?state=a HTTP/1.1\r\n", "/callback", {{"state", "a"}}},
        {"several blanks", "GET \t  /callback?state=a   HTTP/1.1\r\n", "/callback", {{"state", "a"}}},
        {"later name wins", "GET /callback?state=a&state=b HTTP/1.1\r\n", "/callback", {{"state", "b"}}},
        {"pieces without =", "GET /callback?x&state=a&&=v HTTP/1.1\r\n", "/callback", {{"state", "a"}, {"", "v"}}},
        {"value keeps later =", "GET /callback?code=a=b HTTP/1.1\r\n", "/callback", {{"code", "a=b"}}},
        {"empty code", "GET /callback?state=a&code= HTTP/1.1\r\n", "/callback", {{"state", "a"}, {"code", ""}}},
        {"percent and plus", "GET /callback?state=a%2Db&code=x+y%20z HTTP/1.1\r\n", "/callback",
         {{"state", "a-b"}, {"code", "x y z"}}},
        {"undecodable percent kept", "GET /callback?state=a%2&code=%zz%4 HTTP/1.1\r\n", "/callback",
         {{"state", "a%2"}, {"code", "%zz%4"}}},
        {"encoded name", "GET /callback?st%61te=q HTTP/1.1\r\n", "/callback", {{"state", "q"}}},
        {"encoded ampersand stays in value", "GET /callback?code=a%26b HTTP/1.1\r\n", "/callback", {{"code", "a&b"}}},
        {"ill-formed bytes replaced", "GET /callback?code=%FF%C3 HTTP/1.1\r\n", "/callback",
         {{"code", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"second question mark in query", "GET /callback?code=a?b HTTP/1.1\r\n", "/callback", {{"code", "a?b"}}},
        {"only a method", "GET\r\n", std::nullopt, {}},
        {"nothing", "", std::nullopt, {}},
        {"blank line first", "\r\nGET /callback HTTP/1.1\r\n", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = account::parse_callback_request(c.bytes);
        ASSERT_EQ(request.has_value(), c.path.has_value());
        // Rows without a request line end here, since there is nothing to dereference below.
        if (!request) continue;
        EXPECT_EQ(request->path, *c.path);
        // The whole map is compared, so an extra member fails as surely as a missing one.
        EXPECT_EQ(request->query, c.query);
    }
}

TEST(BrowserResponse, HasTheExactBytes) {
    // Without a location the header is left out altogether rather than sent empty.
    EXPECT_EQ(account::browser_response_text("404 Not Found", std::nullopt),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(account::browser_response_text("303 See Other", std::string("http://x/desktop-login/done?failed=1")),
              "HTTP/1.1 303 See Other\r\nLocation: http://x/desktop-login/done?failed=1\r\nContent-Length: 0\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

// Empty text passes too, which is why the test below checks the lengths separately. Padding with
// "=" fails.
bool is_base64url(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST(Pkce, ValuesHaveTheirFormAndDiffer) {
    std::string verifier = account::random_token(32);
    std::string state = account::random_token(16);
    // Unpadded base64url carries 6 bits per character: 32 bytes are 256 bits and need 43
    // characters, 16 bytes are 128 bits and need 22.
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(state.size(), 22u);
    EXPECT_TRUE(is_base64url(verifier));
    EXPECT_TRUE(is_base64url(state));
    EXPECT_NE(account::random_token(32), verifier);
    // Computed independently: printf %s VERIFIER | openssl dgst -sha256 -binary | base64url.
    EXPECT_EQ(account::pkce_challenge("dBjftJeZ4CVP-mJ92K27uhbUJU1p1r_wW1gFWFOEjXk"), "ngF5GsXcbwljx6u133FFr3Xht9xooA_DuaX_3QwODtc");
}

TEST(SignInAddress, JoinsTheValuesUnescaped) {
    // Joining without escaping works because the tokens use only letters, digits, "-" and "_",
    // none of which has a meaning of its own in a query.
    EXPECT_EQ(account::sign_in_address("http://127.0.0.1:9/p", 4711, "st-_", "ch"),
              "http://127.0.0.1:9/p/desktop-login?port=4711&state=st-_&challenge=ch");
    EXPECT_EQ(account::done_address("https://a.example"), "https://a.example/desktop-login/done");
}

}  // namespace
}  // namespace qh
