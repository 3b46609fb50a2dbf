// Just enough address parsing for the opener and the updater: scheme and host of an absolute
// address. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qh::update {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case; without brackets for IPv6 literals; may be empty
};

// nullopt when `url` does not start with a scheme and ":".
std::optional<UrlParts> parse_url(std::string_view url);

// An http or https address with a host: the only kind the program hands to the browser.
bool is_web_url(std::string_view url);

bool is_loopback_url_host(std::string_view host);

// https, or http to a loopback host (the test servers).
bool is_secure_or_loopback_url(std::string_view url);

}  // namespace qh::update
