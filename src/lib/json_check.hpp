// A one-pass check of JSON text that builds nothing: the grammar of RFC 8259, well-formed UTF-8
// in strings, escapes (surrogates in pairs), finite numbers, and a nesting bound. It accepts only
// what the JSON library's strict parser accepts too (and refuses a little more: a leading
// byte-order mark, numbers that only round to zero), so a caller may take "true" as final and ask
// the parser for the verdict and its reason after a "false". Iterative; pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace qh {

// True when `text` is one JSON value (white space around it allowed) nested at most `max_depth`
// arrays and objects deep.
bool is_well_formed_json(std::string_view text, std::size_t max_depth);

}  // namespace qh
