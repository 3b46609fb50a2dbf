/*
 * Turns the embedded JSON text into a `Branding` record and keeps it for the process.
 * `parse_branding` does the checking and reports errors as results; `BrandingRecord` runs it once,
 * stores either the value or the message, and turns a stored message into an exception on every
 * `get`.
 */
#include "branding/branding.hpp"

#include <set>

#include <nlohmann/json.hpp>

namespace qh::branding {

const std::string_view branding_json =
    "{\n"
    "  \"productName\": \"Quillhaven\",\n"
    "  \"identifier\": \"net.quillhaven.desktop\",\n"
    "  \"projectFileExtension\": \"quillhaven\"\n"
    "}\n";

namespace {

AppError invalid(const std::string& description) {
    return AppError::invalid_input(std::string(branding_invalid) + ": " + description);
}

}  // namespace

Result<Branding> parse_branding(std::string_view text) {
    // The parser keeps the last of two equal keys; the callback sees every key of the object.
    std::set<std::string> seen;
    std::optional<std::string> duplicate;
    // Keys of the outermost object arrive at depth 1, so repeated keys in nested objects are not
    // looked at. Returning true keeps each parsed element.
    auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && !duplicate) {
            std::string key = parsed.get<std::string>();
            // With {"identifier": "a", "identifier": "b"} the second insert fails and "identifier"
            // is remembered; the refusal waits until parsing has ended.
            if (!seen.insert(key).second) duplicate = key;
        }
        return true;
    };
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(text.begin(), text.end(), watch_keys);
    } catch (const nlohmann::json::exception& e) {
        return invalid(e.what());
    }
    if (!object.is_object()) return invalid("kein JSON-Objekt");
    if (duplicate) return invalid("doppelter Schlüssel `" + *duplicate + "`");

    Branding branding;
    const std::pair<const char*, std::string*> fields[] = {
        {"productName", &branding.product_name},
        {"identifier", &branding.identifier},
        {"projectFileExtension", &branding.project_extension},
    };
    for (const auto& [key, target] : fields) {
        auto it = object.find(key);
        if (it == object.end()) return invalid(std::string("fehlender Schlüssel `") + key + "`");
        if (!it->is_string()) return invalid(std::string("Schlüssel `") + key + "` ist kein Text");
        *target = it->get<std::string>();
    }
    return branding;
}

const Branding& BrandingRecord::get() {
    std::call_once(m_once, [this] {
        m_parses.fetch_add(1);
        auto parsed = parse_branding(m_text);
        // The failure is stored, not thrown here: an exception leaving `call_once` would leave the
        // flag unset, and the next caller would parse again.
        if (parsed.ok()) m_value = std::move(parsed).value();
        else m_error = parsed.error().message();
    });
    if (!m_value) throw BrandingError(m_error);
    return *m_value;
}

const Branding& load_branding() {
    static BrandingRecord record(branding_json);
    return record.get();
}

}  // namespace qh::branding
