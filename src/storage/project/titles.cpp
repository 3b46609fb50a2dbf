#include "storage/project/titles.hpp"

#include <cstdint>

namespace qh::storage {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
    auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

}  // namespace

std::string trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = sequence_length(static_cast<unsigned char>(text[begin]));
        if (begin + len > text.size() || !is_white_space(decode_at(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t len = sequence_length(static_cast<unsigned char>(text[start]));
        if (start + len != end || !is_white_space(decode_at(text, start, len))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

VoidResult check_title(std::string_view text, std::string_view label, std::size_t limit, EmptyText empty) {
    std::string trimmed = trim_unicode_whitespace(text);
    if (empty == EmptyText::Refused && trimmed.empty())
        return AppError::invalid_input(std::string(label) + " darf nicht leer sein.");
    if (utf8_length(trimmed) > limit)
        return AppError::invalid_input(std::string(label) + " ist zu lang (höchstens " + std::to_string(limit) +
                                       " Zeichen).");
    return {};
}

}  // namespace qh::storage
