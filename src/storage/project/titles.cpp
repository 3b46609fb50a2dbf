/*
 * Judges titles by a trimmed copy and answers only success or an error, so whoever stores the text
 * has to trim it again.
 */
#include "storage/project/titles.hpp"

#include "lib/utf8.hpp"

namespace qh::storage {

std::string trim_unicode_whitespace(std::string_view text) { return std::string(trim_white_space(text)); }

VoidResult check_title(std::string_view text, std::string_view label, std::size_t limit, EmptyText empty) {
    std::string trimmed = trim_unicode_whitespace(text);
    if (empty == EmptyText::Refused && trimmed.empty())
        return AppError::invalid_input(std::string(label) + " darf nicht leer sein.");
    // Code points, not bytes: 200 times "ä" is 400 bytes and passes a limit of 200.
    if (utf8_length(trimmed) > limit)
        return AppError::invalid_input(std::string(label) + " ist zu lang (höchstens " + std::to_string(limit) +
                                       " Zeichen).");
    return {};
}

}  // namespace qh::storage
