// The browser sign-in's pieces: PKCE values, the loopback callback listener on 127.0.0.1,
// the reading of the browser's callback, the answers to the browser and the token exchange.
// The flow that joins them is `account_sign_in` (commands/account).
//
// A listener and a connection belong to the one sign-in that made them (one thread). The
// cancel flag is shared with the sign-in control and read once per accepting round.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/profile.hpp"
#include "lib/result.hpp"

namespace qh {
class HostServices;
}  // namespace qh

namespace qh::account {

inline constexpr std::string_view login_log_target = "app_lib::account::login";
inline constexpr std::string_view sign_in_cancelled_text = "Die Anmeldung wurde abgebrochen.";
inline constexpr std::string_view sign_in_timed_out_text =
    "Die Anmeldung hat zu lange gedauert. Bitte starte sie noch einmal.";
inline constexpr std::string_view sign_in_cancelled_in_browser_text = "Die Anmeldung wurde im Browser abgebrochen.";
inline constexpr std::string_view sign_in_refused_text =
    "Der Server hat die Anmeldung nicht angenommen. Bitte versuch es noch einmal.";
inline constexpr std::string_view browser_response_failed_prefix = "Antwort an den Browser nicht gesendet: ";

inline constexpr std::string_view status_not_found = "404 Not Found";
inline constexpr std::string_view status_bad_request = "400 Bad Request";
inline constexpr std::string_view status_see_other = "303 See Other";

// base64url without padding of `n` random bytes.
std::string random_token(std::size_t n);
// base64url without padding of the SHA-256 of the verifier's text.
std::string pkce_challenge(std::string_view verifier);

std::string sign_in_address(std::string_view base, int port, std::string_view state, std::string_view challenge);
std::string done_address(std::string_view base);

// An owned socket; closed when dropped.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(Socket&& other) noexcept : m_fd(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }
    int fd() const { return m_fd; }
    int release() { int fd = m_fd; m_fd = -1; return fd; }
    void close();

private:
    int m_fd {-1};
};

struct CallbackListener {
    Socket socket;
    int port {0};
};

// Binds 127.0.0.1 with a port of the system's choosing. Storage "Dateisystem: " + text.
Result<CallbackListener> bind_callback_listener();

// The parsed first line of a browser request.
struct CallbackRequest {
    std::string path;
    std::map<std::string, std::string> query;  // decoded; a later name replaces an earlier one
};

// Reads the request line out of `bytes` (lossy UTF-8, up to the first line feed, without a
// carriage return before it). nullopt when the line has fewer than two pieces.
std::optional<CallbackRequest> parse_callback_request(std::string_view bytes);
// One query component: "+" → blank, "%" + two hex digits → that byte, the bytes as lossy UTF-8.
std::string decode_query_component(std::string_view text);

struct CallbackTimes {
    std::chrono::milliseconds deadline {std::chrono::seconds(1200)};
    std::chrono::milliseconds poll {100};
    std::chrono::milliseconds receive {5000};
};

struct BrowserCallback {
    std::string code;
    Socket connection;  // the browser's connection, still waiting for its answer
};

// Waits for the browser's callback with this sign-in's state. Wrong paths (404) and wrong
// states (400) are answered and waited past; no code redirects to "?cancelled=1" and fails.
Result<BrowserCallback> await_browser_callback(CallbackListener& listener, std::string_view state,
                                               const std::atomic<bool>& cancel, std::string_view done,
                                               const CallbackTimes& times = {});

// The bodiless HTTP/1.1 answer; failures are logged at Warn and otherwise ignored.
std::string browser_response_text(std::string_view status, const std::optional<std::string>& location);
void write_browser_response(Socket& connection, std::string_view status, const std::optional<std::string>& location);

struct TokenResponse {
    std::string token;
    AccountUser user;
};

// POST base + "/api/desktop/token" with {"code", "verifier"}. Transport failure → Network;
// 5xx → Unavailable; any other status but 200 → Unauthorized; unreadable answer → Internal.
Result<TokenResponse> exchange_sign_in_code(std::string_view version, std::string_view code,
                                            std::string_view verifier);

// Opens the address in the default browser unless QUILLHAVEN_NO_BROWSER is set; a failure
// is logged at Warn and otherwise ignored.
void open_sign_in_browser(HostServices* host, const std::string& address);

}  // namespace qh::account
