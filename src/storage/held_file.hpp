// A file that one process creates and holds while it writes it: the holder's flock tells other
// processes (a second program on the same library, cleaning up at its start) that the file is
// still being written and is no leftover. The lock ends with the holder, even when it is killed.
#pragma once

#include <filesystem>
#include <system_error>

namespace qh::storage {

class HeldFile {
public:
    // Creates `path` (it must not exist) and locks it.
    explicit HeldFile(std::filesystem::path path);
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

// True when a live process holds the file with a HeldFile; false when nobody does or the file
// cannot be opened.
bool is_held(const std::filesystem::path& path);

}  // namespace qh::storage
