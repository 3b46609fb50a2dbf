/*
 * Plays the browser's half of a sign-in for the account tests over real loopback sockets. The
 * address taken from the host's recorded event goes to play_browser, which asks the sign-in page
 * with the program's own HTTP client and takes the redirect apart. The callback then goes out
 * through raw_exchange, so that a test gets the listener's answer byte for byte. A refused
 * connection or a missing redirect is thrown as std::runtime_error.
 */
#include "account_fixture.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qh::test {

std::string wait_for_sign_in_url(RecordingHost& host, std::size_t n) {
    return host.wait_for_event("account://sign-in-url", n).get<std::string>();
}

std::string query_member(const std::string& url, const std::string& name) {
    auto q = url.find('?');
    if (q == std::string::npos) return {};
    std::string query = url.substr(q + 1);
    std::size_t pos = 0;
    // `<=` allows a last round at the very end of the query: for "a=1&" pos becomes 4, the size,
    // and the piece is empty.
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        std::string piece = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        // The first match wins, and the "=" in the prefix keeps "state" from matching "state2=x".
        if (piece.starts_with(name + "=")) return piece.substr(name.size() + 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return {};
}

std::string raw_exchange(int port, const std::vector<std::string>& parts) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int err = errno;
        close(fd);
        throw std::runtime_error(std::string("connect: ") + std::strerror(err));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)!send(fd, parts[i].data(), parts[i].size(), MSG_NOSIGNAL);
    }
    // After 30 seconds of silence recv fails and ends the loop just as a close does, so a stuck
    // peer cannot hang the test.
    timeval tv {30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string answer;
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

std::string play_browser(const std::string& sign_in_url) {
    account::HttpClient browser("Browser");
    account::HttpRequest page;
    page.url = sign_in_url;
    auto outcome = browser.send(page);
    auto* answer = std::get_if<account::HttpResponse>(&outcome);
    if (!answer || answer->status != 302) throw std::runtime_error("sign-in page did not redirect");
    std::string location = *answer->header("Location");
    // http://127.0.0.1:<port>/callback?...
    auto host_end = location.find('/', 7);
    std::string authority = location.substr(7, host_end - 7);
    int port = std::stoi(authority.substr(authority.find(':') + 1));
    std::string target = location.substr(host_end);
    return raw_exchange(port, {"GET " + target + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n"});
}

}  // namespace qh::test
