// Id checks shared by every command that takes a project or document id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace qh {

// The UUID check every id argument passes: 32 hex digits plain, hyphenated (8-4-4-4-12),
// in braces, or as "urn:uuid:…". The text is never rewritten.
bool is_uuid_text(std::string_view text);
// True only for the one form ids are written in: 36 characters, lower-case hex digits in groups
// of 8-4-4-4-12 joined by "-" (any version, the nil UUID included). Upper case, braces, the URN
// prefix, missing hyphens and surrounding blanks are false.
bool is_canonical_uuid(std::string_view text);
// The canonical form of a UUID given in any form `is_uuid_text` accepts (upper-case digits,
// braces, the URN prefix, no hyphens); none for any other text.
std::optional<std::string> canonical_uuid_text(std::string_view text);
// InvalidInput "Ungültige ID: " + the first 64 characters of `text`.
AppError invalid_id_error(std::string_view text);

// Ok when `text` is a UUID in one of the usual text forms; otherwise InvalidInput
// "Ungültige ID: " + the first 64 characters of `text`.
inline VoidResult check_id(std::string_view text) {
    if (is_uuid_text(text)) return {};
    return invalid_id_error(text);
}

}  // namespace qh
