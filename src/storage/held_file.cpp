#include "storage/held_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace qh::storage {

namespace {

std::mutex g_create_hook_mutex;
HeldFileCreateHook g_create_hook;

void run_create_hook(const std::filesystem::path& path) {
    HeldFileCreateHook hook;
    {
        std::lock_guard lock(g_create_hook_mutex);
        hook = g_create_hook;
    }
    if (hook) hook(path);
}

// True when `path` names the open file `fd` (and not a file made under that name since).
bool names_open_file(const std::filesystem::path& path, int fd) {
    struct stat named {}, opened {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// A cleaner can take a new file's name away only before its holder's lock; each time that
// happens the holder creates the file again.
constexpr int held_file_attempts = 8;

}  // namespace

void set_held_file_create_hook(HeldFileCreateHook hook) {
    std::lock_guard lock(g_create_hook_mutex);
    g_create_hook = std::move(hook);
}

HeldFile::HeldFile(std::filesystem::path path, unsigned mode) : m_path(std::move(path)) {
    for (int attempt = 0; attempt < held_file_attempts; ++attempt) {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (m_fd < 0) {
            m_error = {errno, std::generic_category()};
            return;
        }
        run_create_hook(m_path);
        if (::flock(m_fd, LOCK_EX) != 0) {
            m_error = {errno, std::generic_category()};
            if (names_open_file(m_path, m_fd)) ::unlink(m_path.c_str());
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Cleaners remove only under the lock: once it is ours and the name still is this file,
        // nobody else takes the name away.
        if (names_open_file(m_path, m_fd)) return;
        ::close(m_fd);
        m_fd = -1;
    }
    m_error = {ENOENT, std::generic_category()};
}

HeldFile::~HeldFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::error_code HeldFile::sync() const {
    if (::fsync(m_fd) != 0) return {errno, std::generic_category()};
    return {};
}

LockFile::LockFile(std::filesystem::path path) : m_path(std::move(path)) {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        m_error = {errno, std::generic_category()};
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = {errno, std::generic_category()};
        m_elsewhere = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
    }
}

LockFile::~LockFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool is_held(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

LeftoverHold::LeftoverHold(const std::filesystem::path& path) {
    // Non-blocking: opening a FIFO planted under the name must not hang the cleaner.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        names_open_file(path, fd)) {
        m_fd = fd;
        return;
    }
    ::close(fd);
}

LeftoverHold::~LeftoverHold() {
    if (m_fd >= 0) ::close(m_fd);
}

bool remove_unheld(const std::filesystem::path& path) {
    LeftoverHold hold(path);
    return hold.taken() && ::unlink(path.c_str()) == 0;
}

}  // namespace qh::storage
