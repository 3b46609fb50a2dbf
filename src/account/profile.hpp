// The signed-in user's profile: the record `AccountUser`, the reply `AccountStatus`, the
// strict reader shared by account.json and the service's answers, and the cached file
// account.json in the library folder (written whole through a hidden temporary file, so a
// reader never sees half a profile). No lock guards the file; the later complete move wins.
// Safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace qh::account {

inline constexpr std::string_view account_file_name = "account.json";

struct AccountUser {
    std::string id;
    std::string name;
    std::string email;
    bool operator==(const AccountUser&) const = default;
};

struct AccountStatus {
    std::optional<AccountUser> user;
    bool expired {false};
    bool operator==(const AccountStatus&) const = default;
};

// {"id", "name", "email"} in that order.
nlohmann::ordered_json account_user_json(const AccountUser& user);
// {"user": profile or null, "expired": …}.
nlohmann::ordered_json account_status_json(const AccountStatus& status);

// Parses JSON text strictly: only blank, tab, line feed and carriage return around the value,
// no byte-order mark, no comments, and a member name that occurs twice in one object makes
// the text unreadable. Fails with the reader's description.
Result<nlohmann::json> parse_strict_json(std::string_view text);

// The three members, each a text, are required; other members are ignored.
// Fails with the reader's description (Internal, message only the description).
Result<AccountUser> account_user_from_json(const nlohmann::json& value);
Result<AccountUser> parse_account_user(std::string_view text);

// The file's exact bytes: two blanks of indentation, no line break after the closing brace.
std::string account_file_bytes(const AccountUser& user);

// Nothing for a missing, unreadable or malformed file; never logs.
std::optional<AccountUser> read_account_file(const std::filesystem::path& library_dir);
// Writes account.json whole through the export writer; its failures unchanged.
VoidResult write_account_file(const std::filesystem::path& library_dir, const AccountUser& user);
// Removes account.json; a missing file counts as removed. Storage "Dateisystem: " otherwise.
VoidResult delete_account_file(const std::filesystem::path& library_dir);

}  // namespace qh::account
