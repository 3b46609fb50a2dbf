#include "commands/app.hpp"

#include "commands/mod.hpp"

namespace qh {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none
// (overlong forms, surrogates and values above U+10FFFF are not well-formed).
std::size_t utf8_sequence_length(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto cont = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (s.size() < 2) return 0;
        unsigned char b1 = byte(1);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;
        if (b0 == 0xED && b1 > 0x9F) return 0;
        return cont(1) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (s.size() < 2) return 0;
        unsigned char b1 = byte(1);
        if (b0 == 0xF0 && b1 < 0x90) return 0;
        if (b0 == 0xF4 && b1 > 0x8F) return 0;
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Bytes of the broken sequence at the start of `s` that one U+FFFD stands for: the longest
// start of a well-formed sequence, at least one byte.
std::size_t invalid_prefix_length(std::string_view s) {
    auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) need = 2, lo = 0xA0;
    else if (b0 == 0xED) need = 2, hi = 0x9F;
    else if (b0 >= 0xE1 && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) need = 3, lo = 0x90;
    else if (b0 == 0xF4) need = 3, hi = 0x8F;
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else return 1;
    std::size_t i = 1;
    if (i >= s.size()) return i;
    auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 < lo || b1 > hi) return i;
    ++i;
    while (i <= need && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

}  // namespace

std::string path_to_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string out;
    out.reserve(bytes.size());
    std::string_view rest(bytes);
    while (!rest.empty()) {
        std::size_t n = utf8_sequence_length(rest);
        if (n > 0) {
            out.append(rest.substr(0, n));
            rest.remove_prefix(n);
            continue;
        }
        out += "\xEF\xBF\xBD";
        rest.remove_prefix(invalid_prefix_length(rest));
    }
    return out;
}

Result<nlohmann::ordered_json> app_info(AppState& state) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["version"] = state.version;
    reply["libraryDir"] = path_to_text(state.paths.library_dir);
    reply["projectsDir"] = path_to_text(state.paths.projects_dir);
    reply["legacyLibraryPending"] = state.legacy_library_pending;
    return reply;
}

void register_app_commands(CommandTable& table) {
    table.add("app_info", CommandKind::Task, app_info, arg::state());
}

}  // namespace qh
