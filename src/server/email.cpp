/*
 * Checks addresses, titles and messages before mail is sent, counting lengths in Unicode
 * characters and not in bytes. An address is walked once for its characters and then examined for
 * its shape.
 */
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

VoidResult check_mail_text(std::string_view title, std::string_view message) {
    // Trimming serves only the count, so a title of blanks is refused as missing; the message is
    // counted untrimmed and may be empty.
    const std::size_t title_length = utf8_length(trim_white_space(title));
    if (title_length == 0 || title_length > sendout_title_max_chars)
        return AppError::invalid_input(std::string(sendout_title_text));
    if (utf8_length(message) > sendout_message_max_chars) return AppError::invalid_input(std::string(message_too_long_text));
    return {};
}

}  // namespace qh::server
