// The updater's configuration: where the release manifest is, the key its installers are
// signed with, and what is installed where. The built-in record holds the build's values;
// tests and tools build their own record (a loopback endpoint, a key of their own).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "update/http.hpp"

namespace qh::update {

// Host of the program's web site; downloads are opened in the browser only from there.
inline constexpr std::string_view website_host = "quillhaven.net";
// "https://" + website_host + "/".
std::string website_root();

inline constexpr std::string_view update_platform_key = "linux-x86_64";
inline constexpr std::string_view update_install_mode = "passive";

struct UpdaterConfig {
    std::string endpoint;         // address of the release manifest
    std::string pubkey;           // standard base64 of a minisign public-key file (152 characters)
    std::string current_version;  // the running program's version
    std::string platform_key {update_platform_key};
    // The folder the release archive replaces; empty: the folder of the running executable.
    std::filesystem::path install_dir;
    // The program inside the install folder (relative); empty: the running executable's name.
    // An archive without it is refused.
    std::filesystem::path program_file;
    // Time limits of the manifest request and of the release download.
    TimeLimits manifest_limits {std::chrono::seconds(15), std::chrono::seconds(60)};
    TimeLimits download_limits {std::chrono::seconds(15), std::chrono::minutes(30)};
};

const UpdaterConfig& built_in_updater_config();

}  // namespace qh::update
