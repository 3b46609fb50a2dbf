// Bringing an open project file to a service structure: additive, with explicit deletions. It
// renames the project and documents, creates the documents the file lacks from the incoming
// content, writes drafts, seasons and episodes, lets slots follow their draft groups, removes
// what the structure marks deleted, and renumbers. Nothing the structure merely leaves out is
// removed, and the content, revision and Yjs state of a document the file holds never change.
// Runs on the caller's connection inside the transaction the caller opened (it never begins,
// commits or rolls back), under the project's lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/library.hpp"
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

struct AppliedStructure {
    std::uint64_t changed_rows {0};
    bool backed_up {false};
};

// The change of the structure apply command, on the locked connection of a project: the cloud
// link, the structure's limits, its kind against the project's, the incoming documents; then a
// backup (logged with its path) when the structure deletes an episode or document the file
// holds; then one transaction of the apply that touches the project when anything changed.
// Checks fail before anything is written; a failed apply rolls back (a backup made stays).
Result<AppliedStructure> apply_structure_in_file(Connection& conn, const CloudStructure& structure,
                                                 const std::vector<IncomingDocument>& documents, std::int64_t now,
                                                 const BackupWriter& backup,
                                                 std::uint64_t budget = incoming_states_budget);

// Where a connection's file stands: the rows it changed and the commits other connections made.
// Equal stamps of one connection mean the file holds what it held.
struct ChangeStamp {
    std::int64_t own_changes {0};
    std::int64_t data_version {0};
    bool operator==(const ChangeStamp&) const = default;
};
Result<ChangeStamp> change_stamp(Connection& conn);

using DocumentsDigest = std::array<unsigned char, 32>;
// A digest of every field of the incoming documents, in their order.
DocumentsDigest documents_digest(const std::vector<IncomingDocument>& documents);

// An apply that changed nothing (and backed nothing up), kept on the project's handle: the same
// structure and documents on the file at the same stamp change nothing again and answer the
// same structure, so the next such apply is answered without checking, writing or reading.
struct ApplyMemo {
    ChangeStamp stamp;
    CloudStructure structure;
    DocumentsDigest documents {};
    std::string answer;    // the structure read back, as the command answers it
    LibraryProject entry;  // the library row recounted from it
};

// Whether this apply repeats the remembered one on the file as it was then.
Result<bool> repeats(const ApplyMemo& memo, Connection& conn, const CloudStructure& structure,
                     const std::vector<IncomingDocument>& documents);

}  // namespace qh::storage::cloud
