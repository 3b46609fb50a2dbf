// The three storage steps an apply of a service structure runs inside its transaction: which
// document a slot (an episode, the primary document) refers to once the structure's draft
// groups are taken over, the removal of a document the structure drops, and the renumbering of
// seasons and episodes that repairs collisions. All run on the caller's connection, under the
// project's lock and inside the caller's transaction; none takes a lock or commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project/cloud/structure.hpp"

namespace qh::storage::cloud {

// The draft groups as one structure states them.
struct DraftGroupIndex {
    std::unordered_set<std::string> deleted_documents;                      // documents marked deleted
    std::unordered_map<std::string, std::vector<std::string>> anchor_groups;  // anchor → members, byte-wise
    std::unordered_map<std::string, std::string> main_drafts;                // anchor → its main draft
};

// Built from the structure without testing any id; a later main draft of an anchor wins.
DraftGroupIndex build_draft_group_index(const CloudStructure& structure);

// The document a slot refers to after the apply. `anchor` is the structure's document of the
// slot, `current` the one the slot refers to in the file (none: a new slot), `local_documents`
// the ids the file holds. The slot follows the structure's choice only when the file holds it,
// no episode refers to it, and it is a draft of the same group as the current document.
Result<std::string> resolve_group_document(const DraftGroupIndex& index, Connection& conn, std::string_view anchor,
                                           const std::optional<std::string>& current,
                                           const std::unordered_set<std::string>& local_documents);

// Deletes a document with its snapshots, Yjs data and draft row unless an episode (trashed or
// not) or the project's primary slot refers to it. Answers the document rows deleted (0 or 1).
Result<std::uint64_t> remove_dropped_document(Connection& conn, std::string_view document_id);

// Repairs colliding season positions and numbers, and per season the colliding positions and
// numbers of the episodes not in the trash; a consistent file is left as it is. Answers the
// rows changed. A season number that would pass 4294967295 fails with InvalidInput
// "Die Projektstruktur ist zu groß." (the caller rolls back).
Result<std::uint64_t> renumber_structure(Connection& conn, std::int64_t now);

}  // namespace qh::storage::cloud
