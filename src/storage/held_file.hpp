// A file that one process creates and holds while it writes it: the holder's flock tells other
// processes (a second program on the same library, cleaning up at its start) that the file is
// still being written and is no leftover. The lock ends with the holder, even when it is killed.
// Creating and locking are two steps; a cleaner that removes only under the file's lock
// (`remove_unheld`) and a holder that checks, once locked, that the name still is its file
// make the pair safe: the holder creates the file again when a cleaner came in between.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace qh::storage {

class HeldFile {
public:
    // Creates `path` (it must not exist, not even as a link) with `mode` (less the umask) and
    // locks it; once this returns without error, the name is the locked file.
    explicit HeldFile(std::filesystem::path path, unsigned mode = 0644);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Set when the file could not be created or locked.
    const std::error_code& error() const { return m_error; }
    // Makes the file's contents durable.
    std::error_code sync() const;
    // The open file (read and write), -1 after an error; it stays the holder's.
    int fd() const { return m_fd; }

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

// A cleaner's hold on a regular file that no live process holds: the file's lock, taken
// without waiting, while the name still is the locked file. While it lasts the cleaner may
// remove the file and what belongs to it; a holder that was between creating and locking the
// file then finds its name gone and makes it again (see HeldFile).
class LeftoverHold {
public:
    explicit LeftoverHold(const std::filesystem::path& path);
    ~LeftoverHold();
    LeftoverHold(const LeftoverHold&) = delete;
    LeftoverHold& operator=(const LeftoverHold&) = delete;

    // False when the file is held, gone, no regular file or cannot be opened.
    bool taken() const { return m_fd >= 0; }

private:
    int m_fd {-1};
};

// Removes the regular file `path` under a LeftoverHold. True when the file was removed.
bool remove_unheld(const std::filesystem::path& path);

// Test seam: called by HeldFile between creating its file and locking it. Not for production.
using HeldFileCreateHook = std::function<void(const std::filesystem::path&)>;
void set_held_file_create_hook(HeldFileCreateHook hook);

}  // namespace qh::storage
