// A small HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP clients: fixed answers per
// path, with or without Content-Length, sent in pieces, optionally held back until the test
// opens a gate.
// Each connection is served on its own thread and closed after one answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qh::test {

// Holds an answer's body back until opened; `wait_entered` tells when a request is held.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_open; });
    }
    void wait_entered() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_entered; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open {false};
    bool m_entered {false};
};

struct Route {
    Route(int status_code = 200, std::string body_bytes = {}, bool with_length = true, std::size_t piece_size = 8192,
          std::shared_ptr<Gate> hold = nullptr)
        : status(status_code), body(std::move(body_bytes)), content_length(with_length), piece(piece_size),
          gate(std::move(hold)) {}
    // Closes the connection without an answer.
    static Route dropped() {
        Route r;
        r.drop = true;
        return r;
    }
    int status {200};
    std::string body;
    bool content_length {true};
    std::size_t piece {8192};
    std::shared_ptr<Gate> gate;
    bool drop {false};
    std::string content_type {"application/octet-stream"};  // empty: no Content-Type header
};

// One request as it arrived: the request line's method and target, the header lines as
// sent, and the body (read by its Content-Length).
struct ReceivedRequest {
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    std::string body;
    // The value of the first header of that name (case-insensitive), or "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void set(const std::string& path, Route route);
    std::string url(const std::string& path) const;
    int requests(const std::string& path) const;
    int total_requests() const;
    // Every request so far, in the order they arrived.
    std::vector<ReceivedRequest> received() const;

private:
    void accept_loop();
    void serve(int fd);

    int m_listen {-1};
    int m_wake[2] {-1, -1};
    int m_port {0};
    mutable std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    std::map<std::string, int> m_counts;
    int m_total {0};
    std::vector<ReceivedRequest> m_received;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};

}  // namespace qh::test
