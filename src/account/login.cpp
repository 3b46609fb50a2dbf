/*
 * Takes a browser sign-in from a listening loopback socket to a token. The listener has to be
 * bound first, because its port goes into the sign-in address together with the state and the hash
 * of the verifier. The wait then accepts connections one after another until one carries the
 * matching state, and the code it brings is exchanged together with the plain verifier. The
 * accepted connection leaves the wait unanswered, so the caller still owes the browser a response.
 * Descriptors are held by `Socket`, so early returns and dropped rounds close them.
 */
#include "account/login.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include "account/base_url.hpp"
#include "account/http.hpp"
#include "lib/ascii.hpp"
#include "lib/utf8.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "server/status.hpp"

namespace qh::account {
namespace {

// Both the size of the receive buffer and the cap on the bytes collected in total; a line still
// unfinished at the cap is handed on as it stands.
constexpr std::size_t max_request_bytes = 8192;
constexpr std::string_view command_log_target = "app_lib::commands::account";

void ensure_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        // sodium_init answers 0 the first time and 1 when the library was already set up, so only
        // a negative value is a failure.
        if (sodium_init() < 0) log_error(login_log_target, "libsodium nicht initialisiert");
    });
}

std::string base64url(const unsigned char* bytes, std::size_t n) {
    // The length macro counts the closing NUL that sodium_bin2base64 writes: 32 bytes need 44
    // places for 43 characters. The resize below cuts that NUL off again.
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// `err` is an errno value. It is taken by value, so in `return socket_error(errno)` it is read
// before the local `Socket` closes and can change errno.
AppError socket_error(int err) { return filesystem_error_to_app_error(std::error_code(err, std::generic_category())); }

// Splits at Unicode white space, as the request line's pieces are found.
std::vector<std::string_view> split_white_space(std::string_view line) {
    std::vector<std::string_view> pieces;
    // npos means that no piece is open. A run of white space therefore yields no empty pieces:
    // "GET  /callback" gives "GET" and "/callback". The pieces are views into `line` and must not
    // outlive its text.
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0; pos < line.size();) {
        char32_t cp = 0;
        std::size_t len = utf8_char_at(line, pos, cp);
        if (len == 0) len = 1;  // cannot happen after lossy decoding
        bool space = is_unicode_white_space(cp);
        if (space && start != std::string_view::npos) {
            pieces.push_back(line.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = pos;
        }
        pos += len;
    }
    if (start != std::string_view::npos) pieces.push_back(line.substr(start));
    return pieces;
}

// Reads until the end of the request line, at most `max_request_bytes`, within `limit` in all.
// Answers the bytes, or nullopt when reading failed or timed out.
std::optional<std::string> read_request_line(int fd, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    // One end point for the whole line. Each round gives recv only the time that is left, so a
    // sender that trickles single bytes cannot stretch the wait.
    auto until = Clock::now() + limit;
    std::string bytes;
    char buffer[max_request_bytes];
    while (bytes.size() < max_request_bytes && bytes.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // A remainder under one millisecond is cut to 0 and ends here. It must not reach
        // setsockopt, where a zero time-out means waiting without limit.
        if (left.count() <= 0) return std::nullopt;
        // Seconds and microseconds are separate: 1500 ms left become 1 s and 500000 µs.
        timeval tv {static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>((left.count() % 1000) * 1000)};
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return std::nullopt;
        ssize_t n = ::recv(fd, buffer, max_request_bytes - bytes.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;  // the time-out included
        // What came before the shutdown is still returned; if that is nothing,
        // parse_callback_request finds too few pieces and answers nullopt.
        if (n == 0) break;               // the browser shut the connection down
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and keep -1.
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

// Setting -1 makes a second call, or the destructor after it, do nothing; closing the same number
// twice could hit a descriptor opened in between.
void Socket::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// `n` counts random bytes, not characters: 32 bytes give a text of 43.
std::string random_token(std::size_t n) {
    ensure_sodium();
    std::vector<unsigned char> bytes(n);
    randombytes_buf(bytes.data(), n);
    return base64url(bytes.data(), n);
}

// The hash covers the verifier's characters as they are later sent, not the bytes they encode, so
// the receiver can recompute it from the text alone. The 32-byte digest becomes 43 characters.
std::string pkce_challenge(std::string_view verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64url(digest, sizeof digest);
}

// The values go in without escaping. That fits what random_token and pkce_challenge produce, since
// base64url has only letters, digits, "-" and "_"; a state with "&" in it would break the query
// apart.
std::string sign_in_address(std::string_view base, int port, std::string_view state, std::string_view challenge) {
    return std::string(base) + "/desktop-login?port=" + std::to_string(port) + "&state=" + std::string(state) +
           "&challenge=" + std::string(challenge);
}

std::string done_address(std::string_view base) { return std::string(base) + "/desktop-login/done"; }

Result<CallbackListener> bind_callback_listener() {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return socket_error(errno);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads the chosen one back in
    // network byte order. Once listen has succeeded, a browser that connects before the first
    // accept waits in the queue.
    address.sin_port = 0;
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return socket_error(errno);
    if (::listen(socket.fd(), 128) != 0) return socket_error(errno);
    socklen_t length = sizeof address;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return socket_error(errno);
    return CallbackListener {std::move(socket), ntohs(address.sin_port)};
}

std::string decode_query_component(std::string_view text) {
    // Bytes are decoded before they are read as UTF-8, because one character may span several
    // escapes: "%C3%BC" is a single "ü".
    return utf8_lossy(percent_decode(text, true));
}

std::optional<CallbackRequest> parse_callback_request(std::string_view raw) {
    // `text` owns the characters that `line`, `pieces` and `target` point into, so whatever goes
    // into the result is copied.
    std::string text = utf8_lossy(raw);
    std::string_view line(text);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto pieces = split_white_space(line);
    if (pieces.size() < 2) return std::nullopt;

    std::string_view target = pieces[1];
    CallbackRequest request;
    auto question = target.find('?');
    if (question == std::string_view::npos) {
        request.path = std::string(target);
        return request;
    }
    request.path = std::string(target.substr(0, question));
    std::string_view query = target.substr(question + 1);
    // Splitting comes before decoding, so an escaped "%26" stays inside its value.
    // "code=a&state=b&x" stores code and state and skips "x", which has no "="; "a=b=c" gives the
    // value "b=c".
    for (;;) {
        auto amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        auto eq = piece.find('=');
        if (eq != std::string_view::npos)
            request.query[decode_query_component(piece.substr(0, eq))] = decode_query_component(piece.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return request;
}

std::string browser_response_text(std::string_view status, const std::optional<std::string>& location) {
    std::string text = "HTTP/1.1 " + std::string(status) + "\r\n";
    if (location) text += "Location: " + *location + "\r\n";
    text += "Content-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return text;
}

void write_browser_response(Socket& connection, std::string_view status, const std::optional<std::string>& location) {
    std::string text = browser_response_text(status, location);
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, hence the offset. MSG_NOSIGNAL turns a browser that
        // has gone away into an EPIPE error instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(connection.fd(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string cause = n < 0 ? std::strerror(errno) : "failed to write whole buffer";
            log_warn(login_log_target, std::string(browser_response_failed_prefix) + cause);
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

Result<BrowserCallback> await_browser_callback(CallbackListener& listener, std::string_view state,
                                               const std::atomic<bool>& cancel, std::string_view done,
                                               const CallbackTimes& times) {
    // With a non-blocking listener accept returns at once, so the cancel flag and the deadline are
    // looked at between polls. While a connection is being read they are not, which can delay both
    // by up to `times.receive`.
    int flags = ::fcntl(listener.socket.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return socket_error(errno);
    auto deadline = std::chrono::steady_clock::now() + times.deadline;

    for (;;) {
        if (cancel.load()) return AppError::cancelled(std::string(sign_in_cancelled_text));
        if (std::chrono::steady_clock::now() >= deadline) return AppError::cancelled(std::string(sign_in_timed_out_text));

        Socket connection(::accept4(listener.socket.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.fd() < 0) {
            int err = errno;
            // Nobody waiting, a signal, or a client that gave up before being accepted: none of
            // these harms the listener, so the wait goes on. Other errors end the sign-in.
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) {
                std::this_thread::sleep_for(times.poll);
                continue;
            }
            return socket_error(err);
        }
        // read_request_line relies on a blocking socket with a receive time-out; on a non-blocking
        // one recv would fail at once with EAGAIN and the browser would be dropped.
        int conn_flags = ::fcntl(connection.fd(), F_GETFL);
        if (conn_flags < 0 || ::fcntl(connection.fd(), F_SETFL, conn_flags & ~O_NONBLOCK) != 0) continue;

        auto bytes = read_request_line(connection.fd(), times.receive);
        // The connection closes unanswered and the next one gets its turn, as browsers may open
        // spare connections that never send a request.
        if (!bytes) continue;
        auto request = parse_callback_request(*bytes);
        if (!request) continue;
        if (request->path != "/callback") {
            write_browser_response(connection, status_not_found, std::nullopt);
            continue;
        }
        // The state is checked before the code, so a request with a foreign state can neither
        // deliver a code nor cancel this sign-in.
        auto got_state = request->query.find("state");
        if (got_state == request->query.end() || got_state->second != state) {
            write_browser_response(connection, status_bad_request, std::nullopt);
            continue;
        }
        auto code = request->query.find("code");
        // An empty code counts as a missing one. The state has already matched, so this ends the
        // wait instead of starting another round.
        if (code == request->query.end() || code->second.empty()) {
            write_browser_response(connection, status_see_other, std::string(done) + "?cancelled=1");
            return AppError::cancelled(std::string(sign_in_cancelled_in_browser_text));
        }
        return BrowserCallback {code->second, std::move(connection)};
    }
}

Result<TokenResponse> exchange_sign_in_code(std::string_view version, std::string_view code, std::string_view verifier) {
    HttpClient agent = new_agent(version);
    HttpRequest request;
    request.method = "POST";
    request.url = api_base_url() + "/api/desktop/token";
    nlohmann::json body = {{"code", std::string(code)}, {"verifier", std::string(verifier)}};
    HttpOutcome outcome = send_json(agent, std::move(request), body);
    if (auto* failure = std::get_if<TransportFailure>(&outcome)) return account_error_text(*failure);
    const auto& answer = std::get<HttpResponse>(outcome);
    // An outage is not a refusal of the code.
    if (answer.status >= 500 && answer.status <= 599) return server::status_error(answer.status);
    if (answer.status != 200) return AppError::unauthorized(std::string(sign_in_refused_text));

    auto value = parse_strict_json(answer.body);
    if (!value) return unreadable_answer(value.error().message());
    if (!value->is_object()) return unreadable_answer("invalid type: expected an object");
    auto token = value->find("token");
    if (token == value->end()) return unreadable_answer("missing field `token`");
    if (!token->is_string()) return unreadable_answer("invalid type: field `token` is not a string");
    auto user_member = value->find("user");
    if (user_member == value->end()) return unreadable_answer("missing field `user`");
    auto user = account_user_from_json(*user_member);
    if (!user) return unreadable_answer("field `user`: " + user.error().message());
    return TokenResponse {token->get<std::string>(), std::move(user).value()};
}

void open_sign_in_browser(HostServices* host, const std::string& address) {
    // Only the presence of the variable counts; an empty value also keeps the browser closed.
    if (std::getenv("QUILLHAVEN_NO_BROWSER") != nullptr) return;
    if (host == nullptr) {
        log_warn(command_log_target, "Browser für die Anmeldung nicht geöffnet: kein Fenster");
        return;
    }
    auto opened = host->open_url(address);
    if (!opened) log_warn(command_log_target, "Browser für die Anmeldung nicht geöffnet: " + opened.error().message());
}

}  // namespace qh::account
