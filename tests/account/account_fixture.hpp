// Shared pieces of the account tests: the loopback fake service (a real Node process), an
// in-memory credential store, a host that records events and plays the browser, and an
// application state over a temporary library folder.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/http.hpp"
#include "account/session.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "state/app_state.hpp"
#include "support/recording_host.hpp"
#include "support/temp_dir.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace qh::test {

// testing/fake-service/server.js on 127.0.0.1; ends with this object (its stdin closes).
class FakeService {
public:
    explicit FakeService(const std::string& prefix = "");
    ~FakeService();
    int port() const { return m_port; }
    // http://127.0.0.1:<port><prefix>
    std::string base() const;
    // A control call: POST /__control/<what> with `body`.
    void control(const std::string& what, const nlohmann::json& body = nlohmann::json::object()) const;
    // The request log of the API (not the control calls).
    nlohmann::json requests() const;

private:
    int m_pid {-1};
    int m_stdin {-1};
    int m_port {0};
    std::string m_prefix;
};

class MemoryStore final : public account::CredentialStore {
public:
    Result<std::optional<std::string>> read(const account::SessionEntry& entry) override;
    VoidResult write(const account::SessionEntry& entry, const std::string& secret) override;
    VoidResult remove(const account::SessionEntry& entry) override;

    std::map<std::string, std::string> items;  // service + "/" + user -> secret
    std::optional<std::string> fail_with;      // every call fails with this description
    mutable std::mutex mutex;
};

// The address of the n-th (1-based) "account://sign-in-url" event, waiting for it.
std::string wait_for_sign_in_url(RecordingHost& host, std::size_t n = 1);

std::shared_ptr<state::AppState> make_app_state(const std::filesystem::path& library_dir);

// What a browser does with the sign-in address: asks the fake service's page, which sends
// it back to the loopback callback; answers the callback's raw answer.
std::string play_browser(const std::string& sign_in_url);

// One raw request to 127.0.0.1:<port>: sends the parts with a short pause between them and
// answers everything the other side sent until it closed.
std::string raw_exchange(int port, const std::vector<std::string>& parts);

// The query member `name` of an address (undecoded), or "".
std::string query_member(const std::string& url, const std::string& name);

// The environment every account test runs in: its own library folder named by
// SCREENPLAY_LIBRARY_DIR, no browser, no proxies, the service at `base` (when given), and the
// given store installed for the process.
class AccountEnv {
public:
    explicit AccountEnv(std::shared_ptr<account::CredentialStore> store, const std::string& base = "");
    ~AccountEnv();
    TempDir library {"qh-account"};
    std::shared_ptr<state::AppState> state;

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

}  // namespace qh::test
