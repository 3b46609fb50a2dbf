// The loopback stand-in for the online service (testing/fake-service, a real Node process)
// with its control calls and request log, and an in-memory credential store: the pieces
// every test of a command that talks to the service needs.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/session.hpp"
#include "state/app_state.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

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
    // A control reading: GET /__control/<what>, its JSON answer.
    nlohmann::json fetch(const std::string& what) const;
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

std::shared_ptr<state::AppState> make_app_state(const std::filesystem::path& library_dir);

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
