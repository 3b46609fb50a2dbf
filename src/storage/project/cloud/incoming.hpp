// The documents that come with a service structure, checked before anything is written, and
// the probe that tells whether applying a structure would delete what the file still holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project/cloud/structure.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh::storage::cloud {

inline constexpr std::size_t incoming_documents_limit = 10000;
// Decoded states of one call together, judged from their base64 lengths before decoding.
inline constexpr std::uint64_t incoming_states_budget = 1024ull * 1024 * 1024;
inline constexpr std::string_view too_many_documents_text = "Zu viele Drehbücher auf einmal.";
inline constexpr std::string_view states_over_budget_text =
    "Die Dokumentstände sind zusammen zu groß (höchstens 1024 MB).";

// A checked incoming document: its decoded state and the record it came from.
struct IncomingContent {
    Bytes state;
    const IncomingDocument* document {nullptr};
};
// By document id; lives no longer than the list of incoming documents it points into.
using IncomingContentMap = std::unordered_map<std::string, IncomingContent>;

// The decoded size of a base64 text as the size checks judge it: length / 4 × 3.
inline std::uint64_t decoded_size_estimate(std::string_view base64) { return base64.size() / 4 * 3; }

// InvalidInput "Die Dokumentstände sind zusammen zu groß (höchstens 1024 MB)." when `total`
// decoded bytes exceed `budget`.
VoidResult check_states_budget(std::uint64_t total, std::uint64_t budget);

// At most 10000 documents, then the budget over all states, then per document in list order:
// a canonical id, a content version other than 0, one JSON value as content, a state that
// passes the payload check ("Der Dokumentstand", 64 MB). A later document with the same id
// replaces the earlier one. The first failure is the answer (InvalidInput); no storage is read.
Result<IncomingContentMap> check_incoming_documents(const std::vector<IncomingDocument>& documents,
                                                    std::uint64_t budget = incoming_states_budget);

// True when an episode (looked at first) or a document that the structure marks deleted is
// still in the file.
Result<bool> structure_deletes_existing(Connection& conn, const CloudStructure& structure);

}  // namespace qh::storage::cloud
