#include "update/config.hpp"

namespace qh::update {

std::string website_root() { return "https://" + std::string(website_host) + "/"; }

const UpdaterConfig& built_in_updater_config() {
    // Release builds put the maker's signing key here; its secret half never enters the tree.
    static const UpdaterConfig config {
        .endpoint = "https://quillhaven.net/download/latest.json",
        .pubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkNBNENEODg1QkZEMzNENQpSV1RWTS8xYmlNMmsvTGdh"
                  "b0RKb3I2R3ZlY0N4eTZpRlo2andtSW5IcTY0dFlIVGQ2RlJRK2dIOAo=",
        .current_version = QH_VERSION,
        .platform_key = std::string(update_platform_key),
        .install_dir = {},
        .program_file = {},
    };
    return config;
}

}  // namespace qh::update
