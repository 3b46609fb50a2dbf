// The host's folders, derived from the identifier and the XDG variables. Pure reads of the
// environment (no folder is created here); safe from any thread.
#pragma once

#include <filesystem>

#include "lib/result.hpp"

namespace qh::host {

// $XDG_DATA_HOME (default ~/.local/share) + "/net.quillhaven.desktop".
Result<std::filesystem::path> local_data_dir();
// $XDG_CONFIG_HOME (default ~/.config) + "/net.quillhaven.desktop".
Result<std::filesystem::path> config_dir();
// $XDG_CACHE_HOME (default ~/.cache) + "/net.quillhaven.desktop".
Result<std::filesystem::path> cache_dir();
// local_data_dir() + "/logs".
Result<std::filesystem::path> log_dir();
// $XDG_RUNTIME_DIR, else "quillhaven-<uid>" in the temporary folder (the single-instance
// endpoint lives here).
std::filesystem::path runtime_dir();

}  // namespace qh::host
