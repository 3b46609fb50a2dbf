/*
 * Starts a Node process as a service on the loopback address and gives tests calls to steer and
 * read it, a credential store held in a map, and a process environment with a fresh application
 * state. The FakeService constructor returns only after the server has printed its port, so base()
 * and the control calls are usable at once. Closing the server's stdin is the signal to end.
 * AccountEnv takes the service's base() as a plain string and sets the variables and the store
 * before it builds the state.
 */
#include "support/fake_service.hpp"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "account/http.hpp"
#include "storage/connection.hpp"

extern char** environ;

namespace qh::test {

FakeService::FakeService(const std::string& prefix) : m_prefix(prefix) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    std::string script = std::string(QH_SOURCE_DIR) + "/testing/fake-service/server.js";
    std::vector<std::string> args = {"node", script, "--exit-with-stdin", "--max-seconds", "900"};
    if (!prefix.empty()) {
        args.push_back("--prefix");
        args.push_back(prefix);
    }
    // The pointers reach into the strings of args, so args must not change after this; the list
    // ends with a null pointer as exec expects.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // If the child kept the write end of its own stdin, closing the parent's end would never give
    // it end of file.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With these ends closed, a server that dies before printing a line ends the read below
    // instead of leaving it waiting.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (rc != 0) throw std::runtime_error("node could not be started");
    m_pid = pid;
    m_stdin = in_pipe[1];

    std::string line;
    char c = 0;
    while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out_pipe[0]);
    if (!line.starts_with("PORT=")) throw std::runtime_error("fake service did not start: " + line);
    m_port = std::stoi(line.substr(5));
}

FakeService::~FakeService() {
    if (m_stdin >= 0) close(m_stdin);
    if (m_pid > 0) {
        int status = 0;
        // Up to 50 looks 20 ms apart give the server about a second to end by itself; then SIGTERM
        // and a blocking wait collect it, so no zombie is left.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(m_pid, SIGTERM);
        waitpid(m_pid, &status, 0);
    }
}

std::string FakeService::base() const { return "http://127.0.0.1:" + std::to_string(m_port) + m_prefix; }

void FakeService::control(const std::string& what, const nlohmann::json& body) const {
    account::HttpClient client("test");
    account::HttpRequest request;
    request.method = "POST";
    // The control paths sit at the root, so m_prefix is left out.
    request.url = "http://127.0.0.1:" + std::to_string(m_port) + "/__control/" + what;
    auto outcome = account::send_json(client, request, body);
    auto* answer = std::get_if<account::HttpResponse>(&outcome);
    if (!answer || answer->status != 200) throw std::runtime_error("control call failed: " + what);
}

nlohmann::json FakeService::fetch(const std::string& what) const {
    account::HttpClient client("test");
    account::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(m_port) + "/__control/" + what;
    auto outcome = client.send(request);
    return nlohmann::json::parse(std::get<account::HttpResponse>(outcome).body);
}

nlohmann::json FakeService::requests() const { return fetch("requests"); }

Result<std::optional<std::string>> MemoryStore::read(const account::SessionEntry& entry) {
    std::lock_guard lock(mutex);
    if (fail_with) return account::credential_store_error(*fail_with);
    auto it = items.find(entry.service + "/" + entry.user);
    // A missing entry is a successful read without a value, not an error.
    if (it == items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

VoidResult MemoryStore::write(const account::SessionEntry& entry, const std::string& secret) {
    std::lock_guard lock(mutex);
    if (fail_with) return account::credential_store_error(*fail_with);
    items[entry.service + "/" + entry.user] = secret;
    return {};
}

VoidResult MemoryStore::remove(const account::SessionEntry& entry) {
    std::lock_guard lock(mutex);
    if (fail_with) return account::credential_store_error(*fail_with);
    // Removing an absent entry succeeds too.
    items.erase(entry.service + "/" + entry.user);
    return {};
}

std::shared_ptr<state::AppState> make_app_state(const std::filesystem::path& library_dir) {
    auto conn = storage::open_connection(":memory:", storage::open_read_write | storage::open_create);
    if (!conn) throw std::runtime_error("sqlite");
    return std::make_shared<state::AppState>(state::library_paths(library_dir), "0.6.0", std::move(conn).value(), false);
}

AccountEnv::AccountEnv(std::shared_ptr<account::CredentialStore> store, const std::string& base) {
    m_env.push_back(std::make_unique<ScopedEnv>("SCREENPLAY_LIBRARY_DIR", library.path().c_str()));
    m_env.push_back(std::make_unique<ScopedEnv>("QUILLHAVEN_NO_BROWSER", "1"));
    m_env.push_back(std::make_unique<ScopedEnv>("QUILLHAVEN_API", base.empty() ? nullptr : base.c_str()));
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                             "NO_PROXY", "no_proxy"})
        m_env.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    account::set_credential_store(std::move(store));
    state = make_app_state(library.path());
}

// Runs before the members are destroyed: the store is uninstalled while the variables, state and
// folder still exist; then these go in that order, the reverse of their declaration.
AccountEnv::~AccountEnv() { account::set_credential_store(nullptr); }

}  // namespace qh::test
