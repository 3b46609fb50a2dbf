/*
 * Builds JSON values in memory, without files or shared state. The structure functions make the
 * items and the ids by which they refer to each other; incoming_documents_for then walks such a
 * structure and makes a matching content for each live document. Because ids are computed from tag
 * and number, equal arguments give equal results.
 */
#include "support/cloud_structure_builder.hpp"

#include <cstdio>

namespace qh::test {

std::string cloud_id(std::uint32_t tag, std::uint32_t n) {
    char text[40];
    // Three digits of tag and nine of n fill the twelve of the last group; a tag above 0xfff loses
    // its upper bits, and a 32-bit n needs at most eight digits. The text is 36 characters and its
    // terminator, within the 40.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%03x%09x", tag & 0xfff, n);
    return text;
}

nlohmann::ordered_json cloud_series_structure(int seasons, int episodes_per_season, const std::string& title,
                                              const std::string& kind) {
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    nlohmann::ordered_json season_list = nlohmann::ordered_json::array();
    nlohmann::ordered_json episodes = nlohmann::ordered_json::array();
    for (int s = 0; s < seasons; ++s) {
        season_list.push_back({{"id", cloud_id(cloud_season_tag, s)},
                               {"number", s + 1},
                               {"title", "Staffel " + std::to_string(s + 1)},
                               {"position", s}});
        for (int e = 0; e < episodes_per_season; ++e) {
            // Numbers stay unique up to 1000 episodes per season, as the next season starts at the
            // following thousand: s = 1 and e = 2 give 1002, and the document id ends in
            // 00d0000003ea.
            auto n = static_cast<std::uint32_t>(s * 1000 + e);
            std::string name = "Folge " + std::to_string(s + 1) + "." + std::to_string(e + 1);
            documents.push_back({{"id", cloud_id(cloud_document_tag, n)}, {"title", name}, {"deleted", false}});
            episodes.push_back({{"id", cloud_id(cloud_episode_tag, n)},
                                {"seasonId", cloud_id(cloud_season_tag, s)},
                                {"number", e + 1},
                                {"title", name},
                                {"documentId", cloud_id(cloud_document_tag, n)},
                                {"position", e},
                                {"trashedAt", nullptr},
                                {"deleted", false}});
        }
    }
    return {{"title", title},          {"logline", ""},       {"kind", kind},
            {"primaryDocumentId", nullptr}, {"documents", documents}, {"seasons", season_list},
            {"episodes", episodes}};
}

nlohmann::ordered_json cloud_film_structure(const std::string& title) {
    std::string id = cloud_id(cloud_document_tag, 0);
    return {{"title", title},
            {"logline", ""},
            {"kind", "feature"},
            {"primaryDocumentId", id},
            {"documents", {{{"id", id}, {"title", title}, {"deleted", false}}}},
            {"seasons", nlohmann::ordered_json::array()},
            {"episodes", nlohmann::ordered_json::array()}};
}

nlohmann::ordered_json incoming_document(const std::string& id, const std::string& state_base64) {
    // The counts describe the scene heading in contentJson: four words, with the lone dash as one,
    // and 15 characters, with Ü as one although it takes two bytes in UTF-8.
    return {{"id", id},
            {"state", state_base64},
            {"contentJson", R"({"type":"doc","content":[{"type":"sceneHeading","content":[{"type":"text","text":"INT. BÜRO - TAG"}]}]})"},
            {"contentVersion", 1},
            {"summary", {{"sceneCount", 1}, {"wordCount", 4}, {"pageEstimate", 0.125}, {"characterCount", 15}}}};
}

nlohmann::ordered_json incoming_documents_for(const nlohmann::ordered_json& structure, const std::string& state_base64) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // An entry without a deleted member counts as live.
    for (const auto& d : structure.at("documents"))
        if (!d.value("deleted", false)) out.push_back(incoming_document(d.at("id").get<std::string>(), state_base64));
    return out;
}

}  // namespace qh::test
