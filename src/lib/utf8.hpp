// UTF-8 checks shared by every module that takes text from outside (paths, stored columns,
// environment values, the browser's callback). Well-formed means: no overlong forms, no
// surrogates, nothing above U+10FFFF. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// Length of the well-formed UTF-8 character at `pos` (1–4), or 0 when the bytes there are not
// one; `code_point` receives its value.
std::size_t utf8_char_at(std::string_view text, std::size_t pos, char32_t& code_point);

// Unicode White_Space: tab to carriage return, blank, U+0085, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

// True when every character of `text` is well-formed.
bool is_valid_utf8(std::string_view text);

// `bytes` with each maximal ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `bytes` without their ill-formed subparts: what remains of a text cut inside a character.
std::string utf8_whole_characters(std::string_view bytes);

// `text` without Unicode White_Space at either end (ill-formed bytes count as no white space).
std::string_view trim_white_space(std::string_view text);

// Appends the UTF-8 form of `c` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t c);

// The first `count` Unicode characters of UTF-8 `text` (never cut inside a character).
std::string utf8_prefix(std::string_view text, std::size_t count);
// Number of Unicode characters in UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace qh
