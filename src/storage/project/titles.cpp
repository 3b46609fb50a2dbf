#include "storage/project/titles.hpp"

#include "lib/utf8.hpp"

namespace qh::storage {

namespace {

// True when a well-formed White_Space character fills text[pos, end) exactly.
bool white_space_at(std::string_view text, std::size_t pos, std::size_t end) {
    char32_t c = 0;
    std::size_t len = utf8_char_at(text, pos, c);
    return len != 0 && pos + len == end && is_unicode_white_space(c);
}

}  // namespace

std::string trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        std::size_t len = utf8_char_at(text, begin, c);
        if (len == 0 || !is_unicode_white_space(c)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!white_space_at(text, start, end)) break;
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
