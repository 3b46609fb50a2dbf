/*
 * Finds the user's folders by trying an environment variable first and a path below the home
 * folder second. Every variable goes through the same absolute-path check, and the home folder has
 * the password database as its last resort. The documents folder takes one more step: its line is
 * looked up in a file in the configuration folder. A folder that cannot be determined is an empty
 * optional, not an error.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qh::platform {

namespace {

// An empty variable counts as unset, so the caller goes on to its fallback.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;  // the XDG rules ignore relative values
    return path;
}

std::optional<std::filesystem::path> home() {
    if (auto home = absolute_env("HOME")) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are taken then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r returns 0 also when the user has no entry, so `found` must be tested as well.
    // `found->pw_dir` points into `buffer`, so the path is built before the buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
    if (auto dir = absolute_env(variable)) return dir;
    if (auto base = home()) return *base / fallback;
    return std::nullopt;
}

// The value of `XDG_DOCUMENTS_DIR=` in a user-dirs.dirs line: "$HOME/…" or an absolute path in
// double quotes; none for anything else (a relative path, a comment, another name).
std::optional<std::filesystem::path> documents_line(std::string_view line, const std::filesystem::path& home_folder) {
    constexpr std::string_view name = "XDG_DOCUMENTS_DIR=\"";
    // The size test turns away a line that is only the 19 bytes of `name`: its last quote is the
    // opening one, and the length computed below would wrap around.
    if (!line.starts_with(name) || !line.ends_with('"') || line.size() < name.size() + 1) return std::nullopt;
    std::string_view value = line.substr(name.size(), line.size() - name.size() - 1);
    if (value == "$HOME" || value == "$HOME/") return home_folder;
    // Dropping the six bytes of "$HOME/" leaves a relative rest: "$HOME/Texte" with home /home/u
    // gives /home/u/Texte.
    if (value.starts_with("$HOME/")) return home_folder / std::string(value.substr(6));
    if (value.starts_with('/')) return std::filesystem::path(std::string(value));
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return home(); }

std::optional<std::filesystem::path> user_documents_dir() {
    if (auto dir = absolute_env("XDG_DOCUMENTS_DIR")) return dir;
    auto config = user_config_dir();
    auto base = home();
    if (!config || !base) return std::nullopt;
    // A file that cannot be opened makes the first getline fail, so the answer is none.
    std::ifstream in(*config / "user-dirs.dirs");
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (auto dir = documents_line(line, *base)) found = dir;  // the last line wins, as in a shell
    }
    return found;
}

std::optional<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> local_data_dir(std::string_view identifier) {
    auto base = user_data_dir();
    // Joining an empty identifier would name the shared base folder itself, so it gives none.
    if (!base || identifier.empty()) return std::nullopt;
    return *base / std::string(identifier);
}

std::optional<std::filesystem::path> config_dir(std::string_view identifier) {
    auto base = user_config_dir();
    if (!base || identifier.empty()) return std::nullopt;
    return *base / std::string(identifier);
}

}  // namespace qh::platform
