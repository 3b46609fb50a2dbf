/*
 * Turns the account user into JSON and back, and keeps it in a file in the library directory.
 * Texts are parsed strictly first and then checked field by field; the same two steps serve the
 * file and answers from the server. Reading the file folds every failure into "no user", while
 * writing and deleting report theirs.
 */
#include "account/profile.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "lib/json_depth.hpp"
#include "storage/exchange.hpp"

namespace qh::account {
namespace {

AppError reader_error(std::string description) { return AppError::internal(std::move(description)); }

// Null and numbers are refused like any other non-text value, but an empty text passes.
Result<std::string> text_member(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return reader_error(std::string("missing field `") + name + "`");
    if (!it->is_string()) return reader_error(std::string("invalid type: field `") + name + "` is not a string");
    return it->get<std::string>();
}

}  // namespace

nlohmann::ordered_json account_user_json(const AccountUser& user) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = user.id;
    out["name"] = user.name;
    out["email"] = user.email;
    return out;
}

nlohmann::ordered_json account_status_json(const AccountStatus& status) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A missing user is written as null, so the member is there in both cases.
    out["user"] = status.user ? account_user_json(*status.user) : nlohmann::ordered_json(nullptr);
    out["expired"] = status.expired;
    return out;
}

Result<nlohmann::json> parse_strict_json(std::string_view text) {
    // The JSON library would skip a byte order mark silently, so it has to be refused before
    // parsing.
    if (text.starts_with("\xEF\xBB\xBF")) return reader_error("expected value at line 1 column 1");
    // Checked on the raw text, before the parser builds any nested values.
    if (json_too_deep(text)) return reader_error("nested deeper than " + std::to_string(json_max_depth) + " levels");
    // One set of member names per open object; a name seen twice marks the text unreadable.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty()) {
            const auto& key = parsed.get_ref<const std::string&>();
            // Only the innermost open object is compared: {"a":{"a":1}} passes, {"a":1,"a":2}
            // reports "a". The first repeat found is the one kept for the message.
            if (!open_objects.back().insert(key).second && !duplicate) duplicate = key;
        }
        // True keeps the value. A repeat does not stop the parser, which would simply let the
        // later value win, so it is turned into an error after parsing.
        return true;
    };
    nlohmann::json value;
    try {
        // The last two arguments make syntax errors throw and leave comments forbidden.
        value = nlohmann::json::parse(text.begin(), text.end(), callback, true, false);
    } catch (const nlohmann::json::exception& e) {
        return reader_error(e.what());
    }
    if (duplicate) return reader_error("duplicate field `" + *duplicate + "`");
    return value;
}

Result<AccountUser> account_user_from_json(const nlohmann::json& value) {
    if (!value.is_object()) return reader_error("invalid type: expected an object");
    AccountUser user;
    user.id = QH_TRY(text_member(value, "id"));
    user.name = QH_TRY(text_member(value, "name"));
    user.email = QH_TRY(text_member(value, "email"));
    return user;
}

Result<AccountUser> parse_account_user(std::string_view text) {
    auto value = QH_TRY(parse_strict_json(text));
    return account_user_from_json(value);
}

std::string account_file_bytes(const AccountUser& user) { return account_user_json(user).dump(2); }

std::optional<AccountUser> read_account_file(const std::filesystem::path& library_dir) {
    std::ifstream in(library_dir / account_file_name, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    auto user = parse_account_user(text);
    if (!user) return std::nullopt;
    return std::move(user).value();
}

VoidResult write_account_file(const std::filesystem::path& library_dir, const AccountUser& user) {
    std::string bytes;
    // Ill-formed UTF-8 in a field makes dump throw; the bytes are built completely before the file
    // is touched, so the stored one then stays as it was.
    try {
        bytes = account_file_bytes(user);
    } catch (const nlohmann::json::exception& e) {
        return AppError::storage(std::string("JSON: ") + e.what());
    }
    return storage::write_export_file(library_dir / account_file_name, std::string_view(bytes));
}

VoidResult delete_account_file(const std::filesystem::path& library_dir) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so deleting twice succeeds.
    std::filesystem::remove(library_dir / account_file_name, ec);
    if (ec) return filesystem_error_to_app_error(ec);
    return {};
}

}  // namespace qh::account
