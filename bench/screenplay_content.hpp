// Screenplay content JSON for the benchmarks, in the shape the editor saves: one scene per page
// (heading, action, seven exchanges of cue and dialogue, transition), about 2 KB per page.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace qh::bench {

// `variant` changes the length of one text by a byte, as an edit does: SQLite skips rewriting a
// record whose bytes did not change, so a benchmark of saves alternates two variants.
inline std::string screenplay_content(int pages, int variant = 0) {
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    int n = 0;
    auto element = [&](const char* type, std::string text) {
        char id[13];
        std::snprintf(id, sizeof id, "el%010d", n++);
        elements.push_back({{"id", id}, {"type", type}, {"text", std::move(text)}});
    };
    for (int scene = 1; scene <= pages; ++scene) {
        element("sceneHeading", "INT. WOHNUNG VON ANNA – KÜCHE – NACHT " + std::to_string(scene));
        element("action", "Anna steht am Fenster und sieht hinaus auf die nasse Straße. Ein Wagen hält, die "
                          "Scheinwerfer gehen aus. Sie zieht den Vorhang zu und dreht sich zum Tisch um. Auf dem "
                          "Tisch liegt ein Brief, ungeöffnet.");
        for (int line = 0; line < 7; ++line) {
            element("character", line % 2 ? "MARKUS" : "ANNA");
            element("dialogue", "Du hast gesagt, du kommst um acht. Jetzt ist es fast elf, und ich habe "
                                "dreimal angerufen. Was soll ich davon halten?");
        }
        element("transition", "SCHNITT AUF:");
    }
    nlohmann::ordered_json content = {{"formatVersion", 1},
                                      {"meta", {{"title", variant ? "Nachtschicht!" : "Nachtschicht"}, {"language", "de"}}},
                                      {"elements", elements}};
    return content.dump();
}

}  // namespace qh::bench
