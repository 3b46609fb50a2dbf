#include "server/email.hpp"

#include "lib/utf8.hpp"

namespace qh::server {

bool is_plausible_email(std::string_view address) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < address.size();) {
        char32_t c = 0;
        std::size_t length = utf8_char_at(address, pos, c);
        if (length == 0) return false;
        if (is_unicode_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
        pos += length;
        ++count;
    }
    if (count == 0 || count > email_max_chars) return false;
    std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view domain = address.substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.starts_with('.')) return false;
    return !address.ends_with('.');
}

}  // namespace qh::server
