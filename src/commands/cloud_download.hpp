// Building a local copy of a cloud project from what the interface fetched over the
// collaboration connection: the agreed structure, the screenplays and the project-wide Yjs
// states. The file is built under a temporary name (held, so another start's cleanup leaves
// it), linked to the signed-in account, checked for completeness, moved to its final name
// without replacing anything, entered in the library index and kept open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/mod.hpp"
#include "state/app_state.hpp"
#include "storage/project/cloud/incoming.hpp"
#include "storage/project/cloud/structure.hpp"
#include "storage/project/create.hpp"

namespace qh::commands {

inline constexpr std::string_view already_here_text = "Das Projekt ist schon auf diesem Gerät.";
inline constexpr std::string_view copy_incomplete_text = "Das Projekt ist noch nicht vollständig in der Cloud.";

struct IncomingYDoc {
    std::string name;
    std::string state;  // standard padded base64
};

struct CloudDownloadInput {
    std::string project_id;
    storage::cloud::CloudStructure structure;
    std::vector<storage::cloud::IncomingDocument> documents;
    std::vector<IncomingYDoc> ydocs;
};

// {projectId, structure, documents, ydocs} or the array of these four ("struct
// CloudDownloadInput"); a `ydocs` entry is {name, state} or the array of these two.
Result<CloudDownloadInput> read_cloud_download_input(const nlohmann::json& value);

using DecodedStates = std::vector<std::pair<std::string, storage::Bytes>>;

// The file's rows inside one transaction on a new file at `temp_path`, closed at the end.
VoidResult create_project_from_cloud(const std::filesystem::path& temp_path, const storage::LibraryPaths& paths,
                                     std::int64_t now, const CloudDownloadInput& input, std::string_view owner_id,
                                     const storage::cloud::IncomingContentMap& screenplays, const DecodedStates& states,
                                     const storage::ProjectFileOps& ops);

// NotFound "Das Projekt ist noch nicht vollständig in der Cloud." when a film has no primary
// document, a series no episode outside the trash, or the file lacks a screenplay or an episode
// the structure names because its screenplay did not come: such a copy would lose them on this
// device without a word.
VoidResult check_cloud_copy_complete(storage::Connection& conn, const storage::cloud::CloudStructure& structure);

// The body of cloud_download; `budget` bounds the decoded states of documents and ydocs together.
Result<storage::ProjectStructure> download_cloud_project(state::AppState& state, const CloudDownloadInput& input,
                                                         const storage::ProjectFileOps& ops = storage::system_project_file_ops(),
                                                         std::uint64_t budget = storage::cloud::incoming_states_budget);

CommandResult cloud_download(state::AppState& state, const CloudDownloadInput& input);

}  // namespace qh::commands
