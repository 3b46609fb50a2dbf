// The file commands: `file_open` shows the native open dialog, checks the chosen file and
// answers its name and bytes; `file_save` shows the native save dialog and writes bytes the
// user interface produced through the export writer. The user interface never sends or
// receives a path. Dialogs come from HostServices and block the calling worker until the user
// answers. No state, no lock; the bodies run on the blocking pool (log target
// "app_lib::commands::file").
// Guarantees beyond the checks: an opened file is read once, from one descriptor, only when it
// is a regular file and never beyond the size limit + 1 byte (a FIFO, a device or a growing
// file cannot hang the command or exhaust memory); a save never replaces an existing file the
// user did not choose (when the extension is added and that name exists, the dialog asks again).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/mod.hpp"
#include "lib/host_services.hpp"
#include "lib/result.hpp"
#include "lib/utf8.hpp"
#include "storage/exchange.hpp"

namespace qh::commands {

class CommandTable;

inline constexpr std::size_t dialog_title_max_chars = 120;
inline constexpr std::size_t filter_name_max_chars = 80;
inline constexpr std::size_t max_filters = 8;
inline constexpr std::size_t max_extensions = 8;
inline constexpr std::size_t extension_max_bytes = 10;
inline constexpr std::uint64_t open_file_limit = 26214400;        // 25 MiB, inclusive
inline constexpr std::size_t save_data_max_chars = 89478488;      // refused from this length on
inline constexpr std::size_t suggested_name_max_chars = 120;
inline constexpr std::size_t save_dialog_max_asks = 5;
inline constexpr std::string_view default_export_name = "Drehbuch";

inline constexpr std::string_view invalid_title_text = "Ungültiger Dialogtitel.";
inline constexpr std::string_view invalid_filters_text = "Ungültige Dateitypen.";
inline constexpr std::string_view invalid_filter_prefix = "Ungültiger Dateityp: ";
inline constexpr std::string_view invalid_open_path_text = "Ungültige Datei.";
inline constexpr std::string_view wrong_file_type_text = "Dieser Dateityp kann nicht importiert werden.";
inline constexpr std::string_view file_too_large_prefix = "Die Datei ist größer als ";
inline constexpr std::string_view file_too_large_suffix = " MB.";
inline constexpr std::string_view export_too_large_text = "Die Exportdatei ist zu groß.";
inline constexpr std::string_view invalid_export_data_text = "Ungültiger Dateiinhalt.";
using storage::export_invalid_location;
inline constexpr std::string_view save_target_exists_prefix = "Die Datei ";
inline constexpr std::string_view save_target_exists_suffix = " gibt es schon. Bitte wähle einen anderen Namen.";
inline constexpr std::string_view imported_log_prefix = "Importiert: ";
inline constexpr std::string_view exported_log_prefix = "Exportiert: ";

// ---- readers of structured arguments ("input"), shared by the document commands ----
// Each fails with InvalidInput whose message is the refusal's description ("missing field
// `title`", "invalid type for `title`, expected a string"); the table answers it as the
// framework's plain-text refusal before the body runs.

AppError input_missing(std::string_view name);
AppError input_wrong_type(std::string_view name, std::string_view expected);
Result<const nlohmann::json*> input_field(const nlohmann::json& object, std::string_view name);
Result<std::string> input_text(const nlohmann::json& object, std::string_view name);
// A JSON integer within the signed 64-bit range (1.5, "4" and 2^63 are refused).
Result<std::int64_t> input_i64(const nlohmann::json& object, std::string_view name);
// A JSON integer within 0 … 2^32 − 1.
Result<std::uint32_t> input_u32(const nlohmann::json& object, std::string_view name);

// ---- pieces of the commands (exposed for tests) ----

// The suggested name as the save dialog shows it: forbidden and control characters dropped,
// at most 120 kept, dots and blanks trimmed, "Drehbuch" when nothing is left, "_" before a
// reserved device name.
std::string clean_suggested_name(std::string_view name);
// The text after the last "." of the path's name in ASCII lower case; none for a name that
// only begins with a dot, has no dot, or whose extension is not valid UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& path);
// A dialog's answer as a local absolute path ("file:" URLs with an empty or "localhost" host
// are decoded); none when it is not usable.
std::optional<std::filesystem::path> local_dialog_path(const std::filesystem::path& answer);
// Reads a regular file of at most `limit` bytes through one descriptor.
Result<std::string> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit);

struct OpenFileInput {
    std::vector<FileFilter> filters;
    std::string title;
};

struct SaveFileInput {
    FileFilter filter;
    std::string suggested_name;
    std::string title;
    std::string data;
};

// Readers of the "input" argument; a missing or mistyped field fails with the refusal's
// description as the message (the table turns it into the framework's refusal).
Result<OpenFileInput> read_open_file_input(const nlohmann::json& value);
Result<SaveFileInput> read_save_file_input(const nlohmann::json& value);

// The commands. `file_open` answers {fileName, data} or null; `file_save` answers
// {saved, fileName}.
Result<nlohmann::ordered_json> file_open(HostServices& host, OpenFileInput input);
Result<nlohmann::ordered_json> file_save(HostServices& host, SaveFileInput input);

// The save dialog's first folder: that of the last file saved in this process while it still
// exists, else the user's documents folder, else the home folder (empty when none exists).
std::filesystem::path save_dialog_folder();
// Forgets the last file's folder (tests start from the documents folder).
void forget_save_folder();

// file_open and file_save, both on the blocking pool with the log target of the file commands.
void register_file_commands(CommandTable& table);

}  // namespace qh::commands
