// Single instance: the first process holds an exclusive lock on "<identifier>.lock" and
// listens on the Unix socket "<identifier>.sock" in the runtime folder; a later process finds
// the lock taken, sends its arguments and working folder over the socket, waits for the
// running instance's acknowledgement and ends. POSIX only (no session bus needed).
// `acquire` is called once at start; `read_launch` on the thread that watches the socket.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace qh::host {

struct LaunchMessage {
    std::vector<std::string> args;
    std::string cwd;
};

class SingleInstance {
public:
    enum class Role { Primary, Secondary };

    // Primary: this process owns the endpoint. Secondary: the running instance was told.
    static Result<SingleInstance> acquire(const std::filesystem::path& folder, const std::string& name,
                                          const LaunchMessage& launch);

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&&) = delete;
    ~SingleInstance();

    Role role() const { return m_role; }
    // The listening socket (non-blocking) to watch for readability; -1 for a secondary.
    int listen_fd() const { return m_listen_fd; }
    // Accepts one waiting launch, acknowledges it and returns what it sent.
    std::optional<LaunchMessage> read_launch();
    // Closes the endpoint (before a restart replaces this process).
    void release();

private:
    SingleInstance(Role role, int lock_fd, int listen_fd, std::filesystem::path socket_path);

    Role m_role;
    int m_lock_fd {-1};
    int m_listen_fd {-1};
    std::filesystem::path m_socket_path;
};

}  // namespace qh::host
