#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qh::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;  // the XDG rules ignore relative values
    return path;
}

std::optional<std::filesystem::path> home_dir() {
    if (auto home = absolute_env("HOME")) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
    if (auto dir = absolute_env(variable)) return dir;
    if (auto home = home_dir()) return *home / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> local_data_dir(std::string_view identifier) {
    auto base = user_data_dir();
    if (!base || identifier.empty()) return std::nullopt;
    return *base / std::string(identifier);
}

std::optional<std::filesystem::path> config_dir(std::string_view identifier) {
    auto base = user_config_dir();
    if (!base || identifier.empty()) return std::nullopt;
    return *base / std::string(identifier);
}

}  // namespace qh::platform
