// The fixture of the tests of commands that talk to the service: the stand-in, a signed-in
// session in an in-memory credential store, the stand-in's answer rules and request log, and
// the address of a port that nobody listens on.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/login.hpp"
#include "account/session.hpp"
#include "lib/error.hpp"
#include "support/fake_service.hpp"

namespace qh::test {

class ServiceCommandTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(account::store_session_token("tok-1")); }

    // The stand-in answers requests to `path` (of `method`, when given) with `status` and `body`.
    void answer(const std::string& path, int status, const std::string& body, const std::string& method = "") {
        nlohmann::json rule = {{"path", path}, {"status", status}, {"body", body}};
        if (!method.empty()) rule["method"] = method;
        service.control("fail", rule);
    }
    std::size_t request_count() const { return service.requests().size(); }

    // A loopback address whose port was just free again.
    static std::string closed_base() {
        auto spare = account::bind_callback_listener();
        return "http://127.0.0.1:" + std::to_string(spare->port);
    }

    FakeService service;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    AccountEnv env {store, service.base()};
};

inline void expect_error(const Result<nlohmann::ordered_json>& result, const std::string& code, const std::string& message) {
    ASSERT_FALSE(result) << result.value().dump();
    EXPECT_EQ(error_code(result.error().kind()), code);
    EXPECT_EQ(result.error().message(), message);
}

}  // namespace qh::test
