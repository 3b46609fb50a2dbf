// The records of the proof commands: the service's receipt for one fingerprint (`ProofStamp`),
// a proof page (`Proof`), a listed page (`ProofSummary`) and the service's list wrappers
// (`StampList`, `ProofList`). Readers take a parsed reply value (server/reply.hpp reads the
// body); writers give the compact objects the commands answer, `title` and `author` always
// present (null when absent), times exactly as received. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace qh::commands {

struct ProofStamp {
    std::string id;
    std::string project_id;
    std::string document_id;
    std::string hash;
    std::uint64_t words {0};
    std::uint64_t characters {0};
    std::string received_at;
    bool operator==(const ProofStamp&) const = default;
};

// What a proof page and its listing share, in their member order.
struct ProofPage {
    std::string id;
    std::string project_id;
    std::string document_id;
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::string created_at;
    bool operator==(const ProofPage&) const = default;
};

struct Proof : ProofPage {
    std::vector<ProofStamp> stamps;
    bool operator==(const Proof&) const = default;
};

struct ProofSummary : ProofPage {
    std::uint64_t stamp_count {0};
    bool operator==(const ProofSummary&) const = default;
};

// Each fails with the reader's description (server/reply.hpp's record rules).
Result<ProofStamp> read_proof_stamp(const nlohmann::json& value);
Result<Proof> read_proof(const nlohmann::json& value);
Result<ProofSummary> read_proof_summary(const nlohmann::json& value);
// {"stamps": [...]} and {"proofs": [...]}: the lists inside.
Result<std::vector<ProofStamp>> read_stamp_list(const nlohmann::json& value);
Result<std::vector<ProofSummary>> read_proof_list(const nlohmann::json& value);

nlohmann::ordered_json proof_stamp_json(const ProofStamp& stamp);
nlohmann::ordered_json proof_json(const Proof& proof);
nlohmann::ordered_json proof_summary_json(const ProofSummary& summary);
// Bare arrays, in list order.
nlohmann::ordered_json stamp_list_json(const std::vector<ProofStamp>& stamps);
nlohmann::ordered_json proof_list_json(const std::vector<ProofSummary>& proofs);

}  // namespace qh::commands
