// A file that one process creates and holds while it writes it: the holder's flock tells other
// processes (a second program on the same library, cleaning up at its start) that the file is
// still being written and is no leftover. The lock ends with the holder, even when it is killed.
#pragma once

#include <filesystem>
#include <system_error>

namespace qh::storage {

class HeldFile {
public:
    // Creates `path` (it must not exist, not even as a link) with `mode` (less the umask) and
    // locks it.
    explicit HeldFile(std::filesystem::path path, unsigned mode = 0644);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Set when the file could not be created or locked.
    const std::error_code& error() const { return m_error; }
    // Makes the file's contents durable.
    std::error_code sync() const;

private:
    std::filesystem::path m_path;
    int m_fd {-1};
    std::error_code m_error;
};

// A lock file that any number of processes open and at most one holds, for as long as it lives
// (flock, taken without waiting; it ends with the holder, even when it is killed). The file
// itself stays when the holder goes.
class LockFile {
public:
    // Opens or creates `path` (its folder must exist) and tries to take its lock.
    explicit LockFile(std::filesystem::path path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool held() const { return m_fd >= 0 && !m_error; }
    // True when another live process holds it.
    bool held_elsewhere() const { return m_elsewhere; }
    // Set when the file could not be opened or locked, and for `held_elsewhere`.
    const std::error_code& error() const { return m_error; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_fd {-1};
    bool m_elsewhere {false};
    std::error_code m_error;
};

// True when a live process holds the file with a HeldFile; false when nobody does or the file
// cannot be opened.
bool is_held(const std::filesystem::path& path);

}  // namespace qh::storage
