/*
 * Works out the host's per-user folders from environment variables, reading them afresh on each
 * call. The data, config and cache folders share one lookup, and the log folder is built on the
 * data folder. These four report a missing base folder as an error result, while the runtime
 * folder falls back to a temporary one.
 */
#include "paths.hpp"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "config.hpp"

namespace qh::host {

namespace {

Result<std::filesystem::path> xdg_dir(const char* variable, const char* home_relative) {
    const char* value = std::getenv(variable);
    // A relative value counts as unset: XDG_DATA_HOME=data leads to $HOME/.local/share.
    if (value && *value && value[0] == '/') return std::filesystem::path(value) / std::string(identifier);
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return AppError::storage(std::string("Dateisystem: weder ") + variable + " noch HOME ist gesetzt");
    // home_relative must not start with a slash, since joining an absolute path would discard
    // HOME.
    return std::filesystem::path(home) / home_relative / std::string(identifier);
}

}  // namespace

Result<std::filesystem::path> local_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> log_dir() {
    std::filesystem::path dir = QH_TRY(local_data_dir());
    return dir / "logs";
}

std::filesystem::path runtime_dir() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value && *value) return value;
    // Without a runtime folder: a per-user folder in the temporary folder.
    return std::filesystem::temp_directory_path() / ("quillhaven-" + std::to_string(getuid()));
}

}  // namespace qh::host
