// qh-fake-sign-in: reaches a signed-in state the way a user does, for tests and development.
// Runs the program's own browser sign-in against the service named by QUILLHAVEN_API (the
// loopback fake service) and plays the browser: asks the sign-in page, follows its redirect
// to the loopback callback. The session lands in the Secret Service of the current D-Bus
// session and account.json in SCREENPLAY_LIBRARY_DIR, exactly as after a real sign-in.
//
//   QUILLHAVEN_API=http://127.0.0.1:<port> SCREENPLAY_LIBRARY_DIR=<folder> qh-fake-sign-in
//
// QH_FAKE_ACCOUNT=<id> signs that seeded account in instead of the service's default one, so
// that each library folder of a test can hold its own account.
//
// Prints the signed-in profile as JSON; exits 1 with the error text when the sign-in fails.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "account/base_url.hpp"
#include "account/http.hpp"
#include "commands/account.hpp"
#include "lib/host_services.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"

namespace {

// The sign-in page's address, asking for the account of QH_FAKE_ACCOUNT when it is set.
std::string sign_in_page(std::string address) {
    const char* account = std::getenv("QH_FAKE_ACCOUNT");
    if (!account || account[0] == '\0') return address;
    address += address.find('?') == std::string::npos ? "?account=" : "&account=";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : std::string(account)) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += hex[c >> 4];
            address += hex[c & 15];
        }
    }
    return address;
}

// Follows the sign-in page's redirect to the callback, as a browser would; gives the sign-in up
// when the page does not send the browser back.
void play_browser(const std::string& address, std::atomic<bool>* cancel) {
    qh::account::HttpClient browser("qh-fake-sign-in");
    qh::account::HttpRequest page;
    page.url = sign_in_page(address);
    auto outcome = browser.send(page);
    auto* answer = std::get_if<qh::account::HttpResponse>(&outcome);
    if (!answer || !answer->header("Location")) {
        std::cerr << "qh-fake-sign-in: the sign-in page did not redirect";
        if (answer) std::cerr << " (" << answer->status << ": " << answer->body << ")";
        std::cerr << "\n";
        cancel->store(true);
        return;
    }
    qh::account::HttpRequest callback;
    callback.url = *answer->header("Location");
    (void)browser.send(callback);  // answered only after the exchange
}

class BrowserHost final : public qh::HostServices {
public:
    explicit BrowserHost(std::atomic<bool>& cancel) : m_cancel(&cancel) {}
    ~BrowserHost() override {
        if (m_browser.joinable()) m_browser.join();
    }
    void emit(const std::string& event, const nlohmann::json& payload) override {
        if (event == qh::commands::sign_in_url_event && payload.is_string())
            m_browser = std::thread(play_browser, payload.get<std::string>(), m_cancel);
    }
    qh::VoidResult open_url(const std::string&) override { return {}; }
    std::optional<std::filesystem::path> pick_open_file(const std::string&, const std::vector<qh::FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pick_save_file(const std::string&, const std::string&,
                                                         const std::vector<qh::FileFilter>&,
                                                         const std::filesystem::path&) override {
        return std::nullopt;
    }
    void restart() override {}

private:
    std::atomic<bool>* m_cancel;
    std::thread m_browser;
};

}  // namespace

int main() {
    const char* api = std::getenv("QUILLHAVEN_API");
    const char* library = std::getenv("SCREENPLAY_LIBRARY_DIR");
    if (!api || !library || library[0] == '\0') {
        std::cerr << "qh-fake-sign-in: set QUILLHAVEN_API (the fake service) and SCREENPLAY_LIBRARY_DIR\n";
        return 2;
    }
    if (qh::account::api_base_url() == qh::account::builtin_api_base_url) {
        std::cerr << "qh-fake-sign-in: QUILLHAVEN_API must name a loopback service\n";
        return 2;
    }
    setenv("QUILLHAVEN_NO_BROWSER", "1", 1);
    std::filesystem::create_directories(library);
    auto index = qh::storage::open_connection(":memory:", qh::storage::open_read_write | qh::storage::open_create);
    if (!index) return 1;
    qh::state::AppState state(qh::state::library_paths(library), QH_VERSION, std::move(index).value(), false);
    std::atomic<bool> cancel {false};
    qh::Result<qh::account::AccountUser> user = qh::AppError::internal("");
    {
        BrowserHost host(cancel);
        user = qh::commands::run_sign_in(state, &host, cancel);
    }
    if (!user) {
        std::cerr << "qh-fake-sign-in: " << qh::display_app_error(user.error()) << "\n";
        return 1;
    }
    std::cout << qh::account::account_user_json(*user).dump() << "\n";
    return 0;
}
