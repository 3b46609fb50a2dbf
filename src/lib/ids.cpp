/*
 * Recognises the text forms of a UUID and converts them to the canonical one. is_uuid_text reduces
 * the braced and URN forms to the hyphenated check, and canonical_uuid_text relies on that check
 * before it cuts the text by length alone.
 */
#include "lib/ids.hpp"

#include "lib/ascii.hpp"
#include "lib/utf8.hpp"

namespace qh {
namespace {

bool is_plain_hex(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!is_hex_digit(c)) return false;
    return true;
}

bool is_hyphenated(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Groups of 8-4-4-4-12 put the hyphens at indices 8, 13, 18 and 23.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !is_hex_digit(s[i])) return false;
    }
    return true;
}

}  // namespace

bool is_uuid_text(std::string_view text) {
    if (is_plain_hex(text) || is_hyphenated(text)) return true;
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return is_hyphenated(text.substr(1, 36));
    // The prefix has 9 characters; 32 plain digits after it are refused.
    if (starts_with_ascii_ci(text, "urn:uuid:")) return is_hyphenated(text.substr(9));
    return false;
}

bool is_canonical_uuid(std::string_view text) {
    if (!is_hyphenated(text)) return false;
    // Only hex digits and hyphens are left here, so upper case is all there is to refuse.
    for (char c : text)
        if (c >= 'A' && c <= 'F') return false;
    return true;
}

std::optional<std::string> canonical_uuid_text(std::string_view text) {
    if (!is_uuid_text(text)) return std::nullopt;
    std::string digits;
    digits.reserve(32);
    // The last 36 characters hold the hyphenated form; a plain form is all digits.
    for (char c : text.size() == 32 ? text : text.substr(text.size() - (text.back() == '}' ? 37 : 36), 36))
        if (c != '-') digits.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // These indices count digits, not output characters, hence 12 where the hyphen lands at
        // 13.
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        out.push_back(digits[i]);
    }
    return out;
}

AppError invalid_id_error(std::string_view text) {
    return AppError::invalid_input("Ungültige ID: " + utf8_prefix(text, 64));
}

}  // namespace qh
