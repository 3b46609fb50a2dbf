/*
 * Decides by a file lock whether this process is the primary, and carries a later process's launch
 * to it as JSON over a Unix socket. acquire takes the lock first and touches the socket file only
 * while holding it; when the lock is taken it goes through notify_primary instead and yields an
 * object without descriptors. On the other side read_launch takes one connection from the
 * listening socket, reads to the end of the stream, answers and parses. release undoes acquire in
 * reverse order and also serves as the destructor.
 */
#include "single_instance.hpp"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace qh::host {

namespace fs = std::filesystem;

namespace {

AppError system_error(const std::string& what) {
    return AppError::storage("Dateisystem: " + what + ": " + std::strerror(errno));
}

// The terminator must fit too: on Linux sun_path has 108 bytes, so a path of 107 bytes passes and
// one of 108 is refused rather than cut to a different name.
bool make_address(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Sends the launch and waits (up to five seconds) for the running instance's answer.
VoidResult notify_primary(const fs::path& socket_path, const LaunchMessage& launch) {
    sockaddr_un address;
    if (!make_address(socket_path, address)) return AppError::storage("Dateisystem: Socket-Pfad zu lang");
    std::string payload = nlohmann::json {{"args", launch.args}, {"cwd", launch.cwd}}.dump();
    // The running instance may hold the lock but not listen yet: retry for a few seconds.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Each attempt takes a fresh socket, because POSIX leaves a socket's state unspecified
        // after a failed connect. Fifty attempts with 100 ms between them make about five seconds.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return system_error("socket");
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::size_t sent = 0;
            while (sent < payload.size()) {
                // send may take only part of the payload, so the loop goes on from the bytes
                // already sent. MSG_NOSIGNAL turns a closed peer into an error return instead of a
                // SIGPIPE that would end the process.
                ssize_t n = ::send(fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            // Closing the write side marks the end of the payload for the reading loop in
            // read_launch; the answer still comes back over the same socket.
            pollfd p {fd, POLLIN, 0};
            ::poll(&p, 1, 5000);
            char ack[8];
            [[maybe_unused]] ssize_t n = ::recv(fd, ack, sizeof ack, 0);
            ::close(fd);
            return {};
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return AppError::unavailable("Die laufende Instanz antwortet nicht");
}

}  // namespace

SingleInstance::SingleInstance(Role role, int lock_fd, int listen_fd, fs::path socket_path)
    : m_role(role), m_lock_fd(lock_fd), m_listen_fd(listen_fd), m_socket_path(std::move(socket_path)) {}

// The source gives up both descriptors, so its destructor neither closes them nor removes the
// socket file that now belongs to the new object.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : m_role(other.m_role), m_lock_fd(other.m_lock_fd), m_listen_fd(other.m_listen_fd),
      m_socket_path(std::move(other.m_socket_path)) {
    other.m_lock_fd = other.m_listen_fd = -1;
}

SingleInstance::~SingleInstance() { release(); }

// The socket file goes before the lock is dropped; the other way round, a new primary could have
// bound its own socket there already and would lose it. A second call does nothing, and a
// secondary, with both descriptors at -1, leaves the primary's file alone.
void SingleInstance::release() {
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        m_listen_fd = -1;
        std::error_code ec;
        fs::remove(m_socket_path, ec);
    }
    if (m_lock_fd >= 0) {
        ::close(m_lock_fd);
        m_lock_fd = -1;
    }
}

Result<SingleInstance> SingleInstance::acquire(const fs::path& folder, const std::string& name,
                                               const LaunchMessage& launch) {
    std::error_code ec;
    // Only a folder created by this call gets owner-only access; an existing one keeps its
    // permissions.
    if (fs::create_directories(folder, ec)) fs::permissions(folder, fs::perms::owner_all, ec);
    fs::path lock_path = folder / (name + ".lock");
    fs::path socket_path = folder / (name + ".sock");
    // Close-on-exec matters for the lock: it belongs to the open file description, so a started
    // program that inherited the descriptor would keep it held after this process ended.
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return system_error(lock_path.filename().string());
    // The kernel drops the lock when its holder dies, so a lock file left on the disk does not
    // block the next start.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd);
        if (errno != EWOULDBLOCK) return system_error("flock");
        QH_TRY(notify_primary(socket_path, launch));
        return SingleInstance(Role::Secondary, -1, -1, socket_path);
    }
    sockaddr_un address;
    if (!make_address(socket_path, address)) {
        ::close(lock_fd);
        return AppError::storage("Dateisystem: Socket-Pfad zu lang");
    }
    fs::remove(socket_path, ec);  // left behind by a process that died; we hold the lock now
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        // The error text is built from errno before the closes below, which could change it.
        AppError error = system_error("socket");
        if (fd >= 0) ::close(fd);
        ::close(lock_fd);
        return error;
    }
    return SingleInstance(Role::Primary, lock_fd, fd, socket_path);
}

// The listening socket does not block, so a wake-up with nobody waiting gives nullopt. Once a
// connection is accepted a message is returned, even an empty one.
std::optional<LaunchMessage> SingleInstance::read_launch() {
    if (m_listen_fd < 0) return std::nullopt;
    int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string payload;
    char buffer[4096];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        // The two seconds count for each wait, not for the whole message; a sender that stays
        // silent longer ends the reading with what has come so far.
        if (::poll(&p, 1, 2000) <= 0) break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        payload.append(buffer, static_cast<std::size_t>(n));
        // The limit of 1 MiB is checked after appending, so the payload can pass it by at most one
        // buffer of 4096 bytes.
        if (payload.size() > (1u << 20)) break;
    }
    [[maybe_unused]] ssize_t n = ::send(fd, "ok", 2, MSG_NOSIGNAL);
    ::close(fd);
    LaunchMessage launch;
    // With exceptions off, broken or cut text gives a discarded value, which is not an object, so
    // the launch keeps no arguments and an empty folder.
    nlohmann::json doc = nlohmann::json::parse(payload, nullptr, false);
    if (doc.is_object()) {
        if (auto a = doc.find("args"); a != doc.end() && a->is_array())
            for (const auto& s : *a)
                if (s.is_string()) launch.args.push_back(s.get<std::string>());
        if (auto c = doc.find("cwd"); c != doc.end() && c->is_string()) launch.cwd = c->get<std::string>();
    }
    return launch;
}

}  // namespace qh::host
