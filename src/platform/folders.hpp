// The user's folders on Linux (XDG base directories). Pure look-ups of the environment and
// the password database; nothing is created. Safe from any thread that does not change the
// environment at the same time.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qh::platform {

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share (HOME from the
// environment, else the password database); none when no home folder is known.
std::optional<std::filesystem::path> user_data_dir();
// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::optional<std::filesystem::path> user_config_dir();

// $HOME when absolute, else the password database's home folder.
std::optional<std::filesystem::path> home_dir();
// The user's documents folder: $XDG_DOCUMENTS_DIR when absolute, else its line in
// $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/…" or absolute); none when neither names one.
std::optional<std::filesystem::path> user_documents_dir();

// The application's local data folder: user_data_dir() joined with the bundle identifier.
std::optional<std::filesystem::path> local_data_dir(std::string_view identifier);
// The application's configuration folder: user_config_dir() joined with the identifier.
std::optional<std::filesystem::path> config_dir(std::string_view identifier);

}  // namespace qh::platform
