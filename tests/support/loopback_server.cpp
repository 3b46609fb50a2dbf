/*
 * Answers HTTP requests on a loopback port from a table of routes. One thread accepts connections
 * and starts a worker for each, which reads the request, records it, looks up its route and sends
 * the answer. A single mutex guards the routes, counters, recorded requests and worker list, but
 * is not held while an answer is sent. Gates of held answers must be opened before the server is
 * destroyed, because the destructor joins the workers.
 */
#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <strings.h>

namespace qh::test {

namespace {

// A send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the test process.
void send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The colon must stand right after the name, so "Content" does not match "Content-Length: 5". The
// size check comes first to keep that index in range.
bool same_name(const std::string& line, const std::string& name) {
    return line.size() > name.size() && line[name.size()] == ':' && ::strncasecmp(line.c_str(), name.c_str(), name.size()) == 0;
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& line : headers)
        if (same_name(line, name)) {
            std::string value = line.substr(name.size() + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            return value;
        }
    return {};
}

bool ReceivedRequest::has_header(const std::string& name) const {
    for (const auto& line : headers)
        if (same_name(line, name)) return true;
    return false;
}

std::vector<ReceivedRequest> LoopbackServer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

LoopbackServer::LoopbackServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below for url().
    addr.sin_port = 0;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 64) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("loopback server cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    (void)!::write(m_wake[1], "x", 1);
    // The byte in the pipe ends the accept loop. Once that thread is joined nothing adds workers,
    // so the list can be walked without the lock.
    m_acceptor.join();
    for (auto& t : m_workers) t.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void LoopbackServer::set(const std::string& path, Route route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LoopbackServer::requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

int LoopbackServer::total_requests() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void LoopbackServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before accept4, which would block if only the wake pipe were ready.
        if (fds[1].revents) return;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    std::string request;
    char buf[4096];
    // The head may arrive in several reads, and the last one may already hold the start of the
    // body. A client that closes early is still counted, with an empty path if it sent nothing.
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    ReceivedRequest received;
    std::string path;
    if (auto sp = request.find(' '); sp != std::string::npos) {
        auto sp2 = request.find(' ', sp + 1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from
        // position 4.
        path = request.substr(sp + 1, sp2 - sp - 1);
        received.method = request.substr(0, sp);
    }
    received.path = path;
    std::size_t head_end = request.find("\r\n\r\n");
    std::size_t content_length = 0;
    if (head_end != std::string::npos) {
        std::size_t at = request.find("\r\n");
        while (at != std::string::npos && at < head_end) {
            std::size_t next = request.find("\r\n", at + 2);
            received.headers.push_back(request.substr(at + 2, next - at - 2));
            // The last header line ends where the blank line begins, so reaching head_end stops
            // the loop.
            at = next == head_end ? std::string::npos : next;
        }
        std::string length = received.header("Content-Length");
        if (!length.empty()) content_length = std::stoul(length);
        received.body = request.substr(head_end + 4);
        while (received.body.size() < content_length) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            received.body.append(buf, static_cast<std::size_t>(n));
        }
    }
    Route route;
    bool found = false;
    {
        // The request is recorded before any answer, so a client that has its answer is already in
        // the counts. The route is copied so that waiting at a gate does not block set() or the
        // counters.
        std::lock_guard lock(m_mutex);
        ++m_total;
        ++m_counts[path];
        m_received.push_back(received);
        if (auto it = m_routes.find(path); it != m_routes.end()) {
            route = it->second;
            found = true;
        }
    }
    if (!found) route = Route(404, "not found");
    if (route.drop) {
        ::close(fd);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) + "\r\n";
    if (!route.content_type.empty()) head += "Content-Type: " + route.content_type + "\r\n";
    // Without a length the client finds the end of the body by the connection closing. Status 204
    // gets neither length nor body.
    if (route.content_length && route.status != 204) head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    send_all(fd, head.data(), head.size());
    // The head is already sent, so the client can see the status while the body is held.
    if (route.gate) route.gate->pass();
    // A body of 10 bytes with a piece of 4 goes out as 4, 4 and 2; the piece size must be above
    // zero for the loop to advance.
    for (std::size_t at = 0; at < route.body.size() && route.status != 204; at += route.piece)
        send_all(fd, route.body.data() + at, std::min(route.piece, route.body.size() - at));
    ::shutdown(fd, SHUT_WR);
    // Reads until the client closes its side, since closing a socket with unread input can reset
    // the connection and lose the answer.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
}

}  // namespace qh::test
