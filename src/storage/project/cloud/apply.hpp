// Bringing an open project file to a service structure: additive, with explicit deletions. It
// renames the project and documents, creates the documents the file lacks from the incoming
// content, writes drafts, seasons and episodes, lets slots follow their draft groups, removes
// what the structure marks deleted, and renumbers. Nothing the structure merely leaves out is
// removed, and the content, revision and Yjs state of a document the file holds never change.
// Runs on the caller's connection inside the transaction the caller opened (it never begins,
// commits or rolls back), under the project's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project/cloud/incoming.hpp"
#include "storage/project/cloud/structure.hpp"
#include "storage/project/structure.hpp"

namespace qh::storage::cloud {

inline constexpr std::string_view backup_before_cloud_delete_prefix = "Backup vor dem Löschen aus der Cloud angelegt: ";

// Answers the rows changed. Items with a non-canonical id or a trimmed title over 200
// characters are skipped with a Warn ("<Drehbuch|Staffel|Folge> <id> aus der Cloud
// übersprungen: ungültige Angaben", drafts "Entwurf <id> …" under the drafts target); items
// whose prerequisites the file lacks are skipped silently. The first failure is the answer and
// leaves its statements to the caller's rollback. `now` is every time stamp written.
Result<std::uint64_t> apply_cloud_structure(Connection& conn, const CloudStructure& structure,
                                            const IncomingContentMap& incoming, std::int64_t now);

// The first column of every row of a parameterless query; a value that is not text fails.
Result<std::unordered_set<std::string>> query_text_set(Connection& conn, std::string_view sql);

// The project's primary document; a file without a project row fails with the no-rows error.
Result<std::optional<std::string>> read_primary_document_id(Connection& conn);

// Whether the file holds every live screenplay entry of the structure and every live episode
// whose screenplay the file lacks; entries the apply skips as invalid count as held.
Result<bool> holds_named_screenplays(Connection& conn, const CloudStructure& structure);

// The change of the structure apply command, on the locked connection of a project: the cloud
// link, the structure's limits, its kind against the project's, the incoming documents; then a
// backup (logged with its path) when the structure deletes an episode or document the file
// holds; then one transaction of the apply that touches the project when anything changed.
// Checks fail before anything is written; a failed apply rolls back (a backup made stays).
VoidResult apply_structure_in_file(Connection& conn, const CloudStructure& structure,
                                   const std::vector<IncomingDocument>& documents, std::int64_t now,
                                   const BackupWriter& backup, std::uint64_t budget = incoming_states_budget);

}  // namespace qh::storage::cloud
