// Cloud structures and incoming documents for tests and benchmarks: the JSON the user
// interface sends for a film or a series of a given shape, with canonical ids derived from a
// tag and numbers so that a test can name any item again.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace qh::test {

// A canonical UUID whose last group carries `tag` and `n`: cloud_id(0xd, 7) is
// "00000000-0000-4000-8000-00d000000007".
std::string cloud_id(std::uint32_t tag, std::uint32_t n);

inline constexpr std::uint32_t cloud_document_tag = 0xd;
inline constexpr std::uint32_t cloud_season_tag = 0x5;
inline constexpr std::uint32_t cloud_episode_tag = 0xe;

// Season s (0-based) has cloud_id(season tag, s), number s + 1 and position s; its episode e
// has cloud_id(episode tag, s * 1000 + e), number e + 1 and position e, and the screenplay
// cloud_id(document tag, s * 1000 + e) titled "Folge <s+1>.<e+1>".
nlohmann::ordered_json cloud_series_structure(int seasons, int episodes_per_season,
                                              const std::string& title = "Serie", const std::string& kind = "series");
// A feature with one screenplay cloud_id(document tag, 0) as its primary document.
nlohmann::ordered_json cloud_film_structure(const std::string& title = "Film");

// One IncomingDocument object with a content of one scene and `state` as its base64 state.
nlohmann::ordered_json incoming_document(const std::string& id, const std::string& state_base64 = "AQIDBA==");
// An IncomingDocument for every document entry of `structure` that is not marked deleted.
nlohmann::ordered_json incoming_documents_for(const nlohmann::ordered_json& structure,
                                              const std::string& state_base64 = "AQIDBA==");

}  // namespace qh::test
