// The one check of titles and similar short texts (project, season, episode and document
// titles, the logline) and the Unicode trimming they share. Pure functions of their arguments;
// any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace qh::storage {

inline constexpr const char* project_title_label = "Der Projekttitel";
inline constexpr const char* season_title_label = "Der Staffeltitel";
inline constexpr const char* episode_title_label = "Der Episodentitel";
inline constexpr const char* document_title_label = "Der Dokumenttitel";
inline constexpr const char* logline_label = "Die Logline";
inline constexpr std::size_t title_limit = 200;
inline constexpr std::size_t logline_limit = 2000;

enum class EmptyText { Allowed, Refused };

// `text` without the characters of the Unicode White_Space property at both ends.
std::string trim_unicode_whitespace(std::string_view text);

// Trims, then: an empty text where refused is InvalidInput `label` + " darf nicht leer sein.";
// more than `limit` code points is InvalidInput `label` + " ist zu lang (höchstens N Zeichen).".
VoidResult check_title(std::string_view text, std::string_view label, std::size_t limit, EmptyText empty);

}  // namespace qh::storage
