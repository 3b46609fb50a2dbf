// A temporary folder that is removed with its contents when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace qh::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qh-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Reads a whole file as bytes; empty when missing.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qh::test
