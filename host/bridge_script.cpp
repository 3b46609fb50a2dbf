/*
 * Builds the page's bridge script: the compiled-in source, called as a function with its
 * configuration as JSON.
 */
#include "bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace qh::host {

std::string bridge_script(std::string_view key, std::string_view transport) {
    nlohmann::json config {{"key", key}, {"transport", transport}};
    return std::string(bridge_script_source) + "(" + config.dump() + ");\n";
}

}  // namespace qh::host
