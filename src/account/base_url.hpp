// The service base address: the root of the online service's API that every request, the
// browser sign-in pages and the collaboration address are built from.
//
// Computed afresh on every call from QUILLHAVEN_API (so a change takes effect with the next
// request); never empty, never fails. Safe from any thread (reads the environment only).
#pragma once

#include <string>
#include <string_view>

namespace qh::account {

// The built-in address: the https root of the service's API host.
inline constexpr std::string_view builtin_api_base_url = "https://api.quillhaven.net";

// QUILLHAVEN_API trimmed of Unicode white space at both ends and of every trailing "/".
// The bearer token travels to this address, so only https addresses, or plain http to a
// loopback host (the local test service), are taken; any other value is logged and the
// built-in address is answered instead.
std::string api_base_url();

// The rule above applied to a given value (nullopt-like: an empty view means "unset").
// Exposed for tests; `api_base_url` is `resolve_api_base_url(getenv("QUILLHAVEN_API"))`.
std::string resolve_api_base_url(const char* raw);

// True for "localhost", 127.0.0.0/8 and [::1].
bool is_loopback_host(std::string_view host);

}  // namespace qh::account
