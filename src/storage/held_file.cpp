#include "storage/held_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qh::storage {

HeldFile::HeldFile(std::filesystem::path path, unsigned mode) : m_path(std::move(path)) {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (m_fd < 0) m_error = {errno, std::generic_category()};
    else if (::flock(m_fd, LOCK_EX) != 0) m_error = {errno, std::generic_category()};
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

}  // namespace qh::storage
