// The back end's plausibility rule for a recipient's e-mail address, shared by every command
// that mails people through the service. Deliberately loose: the service does the real check.
// Pure; safe from any thread.
#pragma once

#include <string_view>

namespace qh::server {

inline constexpr std::size_t email_max_chars = 254;

// 1 to 254 characters, no white space and no control character, an "@" with something before
// the last one, and after it a part holding a "." that does not begin with "."; the address
// does not end with ".". Ill-formed UTF-8 is never plausible.
bool is_plausible_email(std::string_view address);

}  // namespace qh::server
