#include "commands/proof_records.hpp"

#include <array>

#include "server/reply.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using server::Field;

constexpr std::array<Field, 7> stamp_fields {{{"id"}, {"projectId"}, {"documentId"}, {"hash"}, {"words"},
                                             {"characters"}, {"receivedAt"}}};
constexpr std::array<Field, 8> proof_fields {{{"id"}, {"projectId"}, {"documentId"}, {"url"}, {"title", false},
                                             {"author", false}, {"createdAt"}, {"stamps"}}};
constexpr std::array<Field, 8> summary_fields {{{"id"}, {"projectId"}, {"documentId"}, {"url"}, {"title", false},
                                               {"author", false}, {"createdAt"}, {"stampCount"}}};
constexpr std::array<Field, 1> stamp_list_fields {{{"stamps"}}};
constexpr std::array<Field, 1> proof_list_fields {{{"proofs"}}};

ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

// The members every page record shares, in their order, up to `createdAt`.
void write_page_head(ordered_json& out, const std::string& id, const std::string& project_id,
                     const std::string& document_id, const std::string& url, const std::optional<std::string>& title,
                     const std::optional<std::string>& author, const std::string& created_at) {
    out["id"] = id;
    out["projectId"] = project_id;
    out["documentId"] = document_id;
    out["url"] = url;
    out["title"] = optional_text(title);
    out["author"] = optional_text(author);
    out["createdAt"] = created_at;
}

}  // namespace

Result<ProofStamp> read_proof_stamp(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofStamp", stamp_fields));
    ProofStamp stamp;
    stamp.id = QH_TRY(server::text_field(*f[0], "id"));
    stamp.project_id = QH_TRY(server::text_field(*f[1], "projectId"));
    stamp.document_id = QH_TRY(server::text_field(*f[2], "documentId"));
    stamp.hash = QH_TRY(server::text_field(*f[3], "hash"));
    stamp.words = QH_TRY(server::count_field(*f[4], "words"));
    stamp.characters = QH_TRY(server::count_field(*f[5], "characters"));
    stamp.received_at = QH_TRY(server::text_field(*f[6], "receivedAt"));
    return stamp;
}

Result<Proof> read_proof(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "Proof", proof_fields));
    Proof proof;
    proof.id = QH_TRY(server::text_field(*f[0], "id"));
    proof.project_id = QH_TRY(server::text_field(*f[1], "projectId"));
    proof.document_id = QH_TRY(server::text_field(*f[2], "documentId"));
    proof.url = QH_TRY(server::text_field(*f[3], "url"));
    proof.title = QH_TRY(server::optional_text_field(f[4], "title"));
    proof.author = QH_TRY(server::optional_text_field(f[5], "author"));
    proof.created_at = QH_TRY(server::text_field(*f[6], "createdAt"));
    proof.stamps = QH_TRY(server::list_field<ProofStamp>(*f[7], "stamps", read_proof_stamp));
    return proof;
}

Result<ProofSummary> read_proof_summary(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofSummary", summary_fields));
    ProofSummary summary;
    summary.id = QH_TRY(server::text_field(*f[0], "id"));
    summary.project_id = QH_TRY(server::text_field(*f[1], "projectId"));
    summary.document_id = QH_TRY(server::text_field(*f[2], "documentId"));
    summary.url = QH_TRY(server::text_field(*f[3], "url"));
    summary.title = QH_TRY(server::optional_text_field(f[4], "title"));
    summary.author = QH_TRY(server::optional_text_field(f[5], "author"));
    summary.created_at = QH_TRY(server::text_field(*f[6], "createdAt"));
    summary.stamp_count = QH_TRY(server::count_field(*f[7], "stampCount"));
    return summary;
}

Result<std::vector<ProofStamp>> read_stamp_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "StampList", stamp_list_fields));
    return server::list_field<ProofStamp>(*f[0], "stamps", read_proof_stamp);
}

Result<std::vector<ProofSummary>> read_proof_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofList", proof_list_fields));
    return server::list_field<ProofSummary>(*f[0], "proofs", read_proof_summary);
}

ordered_json proof_stamp_json(const ProofStamp& stamp) {
    ordered_json out = ordered_json::object();
    out["id"] = stamp.id;
    out["projectId"] = stamp.project_id;
    out["documentId"] = stamp.document_id;
    out["hash"] = stamp.hash;
    out["words"] = stamp.words;
    out["characters"] = stamp.characters;
    out["receivedAt"] = stamp.received_at;
    return out;
}

ordered_json proof_json(const Proof& proof) {
    ordered_json out = ordered_json::object();
    write_page_head(out, proof.id, proof.project_id, proof.document_id, proof.url, proof.title, proof.author,
                    proof.created_at);
    out["stamps"] = stamp_list_json(proof.stamps);
    return out;
}

ordered_json proof_summary_json(const ProofSummary& summary) {
    ordered_json out = ordered_json::object();
    write_page_head(out, summary.id, summary.project_id, summary.document_id, summary.url, summary.title,
                    summary.author, summary.created_at);
    out["stampCount"] = summary.stamp_count;
    return out;
}

ordered_json stamp_list_json(const std::vector<ProofStamp>& stamps) {
    ordered_json out = ordered_json::array();
    for (const auto& stamp : stamps) out.push_back(proof_stamp_json(stamp));
    return out;
}

ordered_json proof_list_json(const std::vector<ProofSummary>& proofs) {
    ordered_json out = ordered_json::array();
    for (const auto& summary : proofs) out.push_back(proof_summary_json(summary));
    return out;
}

}  // namespace qh::commands
