/*
 * Turns the environment's service address into one that may be used, or falls back to the built-in
 * one. The value is trimmed, its scheme checked and its host cut out; plain http then passes only
 * if that host is a loopback one. A value of nothing but white space or slashes falls back
 * silently, while a refused address is logged.
 */
#include "account/base_url.hpp"

#include <cstdlib>

#include "lib/ascii.hpp"
#include "lib/utf8.hpp"
#include "lib/log.hpp"

namespace qh::account {
namespace {

constexpr std::string_view base_url_log_target = "app_lib::account::http";

// The host of an absolute http(s) address, lower-cased; empty when there is none or the
// address carries user information.
std::string host_of(std::string_view rest) {
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Cutting "localhost:80@other" at the colon would give localhost although the connection goes
    // to other, so such an address yields no host at all.
    if (authority.find('@') != std::string_view::npos) return {};
    std::string_view host;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        // The brackets stay on, as is_loopback_host compares with "[::1]".
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    return ascii_lower(host);
}

}  // namespace

// Expects the host in lower case and without a port, as host_of returns it.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // The prefix alone is not enough, because a name such as "127.example" also begins this way;
    // the loop therefore demands four decimal parts.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t pos = 0;
    // Running up to the size itself catches a final dot: "127.0.0." reaches an empty fourth part
    // and is refused.
    while (pos <= host.size()) {
        auto dot = host.find('.', pos);
        auto part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // At most three digits keep the value below 1000, so it cannot overflow.
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return parts == 4;
}

std::string resolve_api_base_url(const char* raw) {
    if (raw == nullptr) return std::string(builtin_api_base_url);
    std::string_view value(raw);

    // Trim white space at both ends, character by character; invalid UTF-8 counts as unset.
    std::size_t begin = 0;
    // begin is the first byte of the text and end the byte after its last character that is not
    // white space. "  a b " gives 2 and 5, so the inner space stays.
    std::size_t end = 0;
    bool seen_text = false;
    for (std::size_t pos = 0; pos < value.size();) {
        char32_t cp = 0;
        std::size_t len = utf8_char_at(value, pos, cp);
        if (len == 0) return std::string(builtin_api_base_url);
        if (!is_unicode_white_space(cp)) {
            if (!seen_text) begin = pos;
            seen_text = true;
            end = pos + len;
        }
        pos += len;
    }
    if (!seen_text) return std::string(builtin_api_base_url);
    std::string_view trimmed = value.substr(begin, end - begin);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (trimmed.empty()) return std::string(builtin_api_base_url);

    bool https = starts_with_ascii_ci(trimmed, "https://");
    bool http = !https && starts_with_ascii_ci(trimmed, "http://");
    std::string host = https ? host_of(trimmed.substr(8)) : http ? host_of(trimmed.substr(7)) : std::string();
    // The trimmed text is returned with its own upper and lower case; only the copy used for the
    // check was lowered.
    if (!host.empty() && (https || is_loopback_host(host))) return std::string(trimmed);

    log_warn(base_url_log_target, "QUILLHAVEN_API wird nicht verwendet (nur https oder http zu 127.0.0.1): " +
                             std::string(trimmed));
    return std::string(builtin_api_base_url);
}

std::string api_base_url() { return resolve_api_base_url(std::getenv("QUILLHAVEN_API")); }

}  // namespace qh::account
