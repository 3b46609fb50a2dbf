/*
 * Checks how the value of QUILLHAVEN_API becomes the service's base address, and when the built-in
 * address takes its place. A table drives resolve_api_base_url directly, while a second test goes
 * through api_base_url and changes the environment between calls. The others look at the warning
 * for a refused address and at the form of the built-in one.
 */
#include <gtest/gtest.h>

#include "account/base_url.hpp"
#include "account_fixture.hpp"

namespace qh {
namespace {

const std::string builtin(account::builtin_api_base_url);

struct BaseCase {
    const char* raw;  // nullptr: unset
    std::string expected;
};

TEST(BaseUrl, ResolvesTheVariableByTheRules) {
    const std::vector<BaseCase> cases = {
        {nullptr, builtin},
        {"", builtin},
        {"///", builtin},
        {"  \t\n ", builtin},
        {"\xC2\xA0\xE3\x80\x80", builtin},  // U+00A0 and U+3000 only
        {"  https://api.example.org//  ", "https://api.example.org"},
        {"\xC2\xA0http://127.0.0.1:8080/prefix//\xE2\x80\xAF", "http://127.0.0.1:8080/prefix"},
        {"HTTPS://Api.Example.org/v1", "HTTPS://Api.Example.org/v1"},
        {"http://localhost:9/", "http://localhost:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"http://127.1.2.3:9", "http://127.1.2.3:9"},
        // The token would travel in clear text or to a non-web handler: refused.
        {"http://api.example.org", builtin},
        {"http://127.0.0.1.evil.example", builtin},
        {"http://user@127.0.0.1:9", builtin},
        {"https://user:pw@api.example.org", builtin},
        {"file:///etc/passwd", builtin},
        {"javascript:alert(1)", builtin},
        {"https://", builtin},
        {"api.example.org", builtin},
        {"https://api.example.org\xFF", builtin},  // not valid UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw ? c.raw : "(unset)");
        EXPECT_EQ(account::resolve_api_base_url(c.raw), c.expected);
    }
}

TEST(BaseUrl, ReadsTheEnvironmentOnEveryCall) {
    test::ScopedEnv first("QUILLHAVEN_API", "http://127.0.0.1:1/a");
    EXPECT_EQ(account::api_base_url(), "http://127.0.0.1:1/a");
    // Port and path both differ from the first value, so an answer remembered from the first call
    // would fail here.
    setenv("QUILLHAVEN_API", "http://127.0.0.1:2/b/", 1);
    EXPECT_EQ(account::api_base_url(), "http://127.0.0.1:2/b");
    unsetenv("QUILLHAVEN_API");
    EXPECT_EQ(account::api_base_url(), builtin);
}

TEST(BaseUrl, LogsARefusedAddress) {
    test::LogCapture log;
    EXPECT_EQ(account::resolve_api_base_url("http://api.example.org"), builtin);
    EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "QUILLHAVEN_API wird nicht verwendet"));
}

TEST(BaseUrl, TheBuiltInAddressIsAnHttpsRoot) {
    EXPECT_TRUE(builtin.starts_with("https://"));
    EXPECT_EQ(builtin.find('/', 8), std::string::npos);
}

}  // namespace
}  // namespace qh
