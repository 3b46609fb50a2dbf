// The record sorts of the structure apply: stable, byte-wise (a common prefix puts the shorter
// text first), so that one structure is always applied in one order.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qh::storage::cloud {

// Sorts `records` by the text `key(record)` answers; records with equal keys keep their order.
template <typename Record, typename Key>
void sort_records_by_string_key(std::vector<Record>& records, Key key) {
    std::stable_sort(records.begin(), records.end(), [&key](const Record& a, const Record& b) {
        return std::string_view(key(a)) < std::string_view(key(b));
    });
}

// The same for plain texts.
inline void sort_records_by_string_key(std::vector<std::string>& texts) {
    sort_records_by_string_key(texts, [](const std::string& s) -> const std::string& { return s; });
}

}  // namespace qh::storage::cloud
