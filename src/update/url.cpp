/*
 * Reduces a URL to its lower-cased scheme and host and judges from these whether it is a web
 * address and whether it is HTTPS or stays on this machine. Port, path and user part are dropped.
 */
#include "update/url.hpp"

#include <cctype>

#include "lib/ascii.hpp"

namespace qh::update {

namespace {

bool is_scheme_char(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    if (first) return false;
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!is_scheme_char(url[i], i == 0)) return std::nullopt;
    UrlParts parts {ascii_lower(url.substr(0, colon)), {}};
    std::string_view rest = url.substr(colon + 1);
    // "mailto:x" yields a scheme and an empty host, so callers must test the host themselves.
    if (rest.substr(0, 2) != "//") return parts;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // IPv6 hosts contain colons, so the brackets mark their end: "[::1]:8080" gives "::1".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = ascii_lower(authority.substr(1, close - 1));
    } else {
        parts.host = ascii_lower(authority.substr(0, authority.find(':')));
    }
    return parts;
}

bool is_web_url(std::string_view url) {
    auto parts = parse_url(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

// Expects a lower-cased host without brackets, as parse_url returns it.
bool is_loopback_url_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost" || host == "::1"; }

bool is_secure_or_loopback_url(std::string_view url) {
    auto parts = parse_url(url);
    if (!parts || parts->host.empty()) return false;
    if (parts->scheme == "https") return true;
    return parts->scheme == "http" && is_loopback_url_host(parts->host);
}

}  // namespace qh::update
