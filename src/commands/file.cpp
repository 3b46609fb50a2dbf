/*
 * Checks the page's dialog requests, lets the host show the native dialog, and moves file contents
 * between disk and base64 text. Readers turn the JSON argument into an input struct and check its
 * shape; the command bodies then check titles, filters and sizes before any dialog appears. The
 * dialog's answer passes through `local_dialog_path` and `lower_extension` before a file is
 * touched. Two process-wide folders, guarded by one mutex, link successive saves: one decides
 * where the next dialog starts, the other whether the folder has to be recorded again.
 */
#include "commands/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "branding/branding.hpp"
#include "lib/ascii.hpp"
#include "lib/log.hpp"
#include "storage/exchange.hpp"
#include "storage/ydoc_limits.hpp"
#include "lib/utf8.hpp"
#include "platform/folders.hpp"

namespace qh::commands {

namespace {

constexpr std::string_view file_log_target = "app_lib::commands::file";

// The UTF-8 character at `i`; nullopt (and `len` 1) for an ill-formed one.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    char32_t cp = 0;
    // A length of 0 marks an ill-formed character. It becomes 1 below, so a caller that advances
    // by `len` always moves on and steps over a bad byte.
    len = utf8_char_at(s, i, cp);
    if (len != 0) return cp;
    len = 1;
    return std::nullopt;
}

// Expects the name without its extension, in any case. "COM1" and "lpt9" are reserved, "com0" and
// "com10" are not; the length test comes first so that index 3 exists.
bool is_reserved_device_name(std::string_view stem) {
    static constexpr std::string_view plain[] = {"con", "prn", "aux", "nul"};
    std::string lower = ascii_lower(stem);
    for (std::string_view name : plain)
        if (lower == name) return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

// File names are arbitrary bytes on this platform, while JSON text must be valid UTF-8. The lossy
// conversion keeps a badly encoded name from failing when the answer is serialised.
std::string file_name_text(const std::filesystem::path& path) { return utf8_lossy(path.filename().native()); }

AppError io_error(int err) { return filesystem_error_to_app_error(std::error_code(err, std::generic_category())); }

// ---- argument checks shared by both commands ----

Result<std::string> checked_title(std::string_view title) {
    // The limit counts characters after trimming, not bytes, so umlauts count once. The result is
    // a copy because `trimmed` only views the caller's text.
    std::string_view trimmed = trim_white_space(title);
    if (trimmed.empty() || utf8_length(trimmed) > dialog_title_max_chars)
        return AppError::invalid_input(std::string(invalid_title_text));
    return std::string(trimmed);
}

// Later code relies on what is enforced here: at least one extension, so `file_save` may take the
// first, and only lower-case ASCII letters and digits without a dot, so a plain comparison with
// `lower_extension` suffices. "pdf" passes; "PDF", ".pdf" and "" are refused.
Result<FileFilter> checked_filter(const FileFilter& filter) {
    std::string_view name = trim_white_space(filter.name);
    bool ok = !name.empty() && utf8_length(name) <= filter_name_max_chars && !filter.extensions.empty() &&
              filter.extensions.size() <= max_extensions;
    for (const std::string& ext : filter.extensions) {
        if (!ok) break;
        ok = !ext.empty() && ext.size() <= extension_max_bytes;
        for (char c : ext) ok = ok && (is_ascii_lower(c) || is_ascii_digit(c));
    }
    // The message quotes the name as it was sent, untrimmed, while the accepted filter carries the
    // trimmed one.
    if (!ok) return AppError::invalid_input(std::string(invalid_filter_prefix) + filter.name);
    return FileFilter {std::string(name), filter.extensions};
}

// ---- argument readers ----

Result<FileFilter> read_filter(const nlohmann::json& value) {
    // Checks the JSON shape only; lengths, counts and permitted characters are left to
    // `checked_filter`.
    if (!value.is_object()) return input_wrong_type("filter", "struct FileFilter");
    FileFilter filter;
    filter.name = QH_TRY(input_text(value, "name"));
    auto it = value.find("extensions");
    if (it == value.end()) return input_missing("extensions");
    if (!it->is_array()) return input_wrong_type("extensions", "a sequence");
    for (const auto& ext : *it) {
        // One element that is not a string refuses the whole filter, under the name of the list.
        if (!ext.is_string()) return input_wrong_type("extensions", "a string");
        filter.extensions.push_back(ext.get<std::string>());
    }
    return filter;
}

}  // namespace

AppError input_missing(std::string_view name) {
    return AppError::invalid_input("missing field `" + std::string(name) + "`");
}

AppError input_wrong_type(std::string_view name, std::string_view expected) {
    return AppError::invalid_input("invalid type for `" + std::string(name) + "`, expected " + std::string(expected));
}

// The pointer refers into `object` and is valid only while that lives unchanged. A value that is
// not an object has no fields, so it is reported as missing too.
Result<const nlohmann::json*> input_field(const nlohmann::json& object, std::string_view name) {
    auto it = object.find(name);
    if (it == object.end()) return input_missing(name);
    return &*it;
}

Result<std::string> input_text(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* value = QH_TRY(input_field(object, name));
    if (!value->is_string()) return input_wrong_type(name, "a string");
    return value->get<std::string>();
}

Result<std::int64_t> input_i64(const nlohmann::json& object, std::string_view name) {
    // `is_number_integer` also holds for unsigned numbers, so those are compared with the signed
    // maximum first: 9223372036854775808 is refused instead of turning negative in the conversion.
    const nlohmann::json* value = QH_TRY(input_field(object, name));
    // An unsigned JSON number is stored unsigned only when it does not fit the signed range.
    if (value->is_number_integer() && !(value->is_number_unsigned() &&
                                        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        return value->get<std::int64_t>();
    return input_wrong_type(name, "i64");
}

Result<std::uint32_t> input_u32(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* value = QH_TRY(input_field(object, name));
    // The JSON library keeps signed and unsigned integers apart. The parser stores a non-negative
    // number such as 7 as unsigned, which this branch takes; the next one accepts the same range
    // from a value built in C++ out of a signed integer.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= UINT32_MAX)
        return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    if (value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() >= 0 &&
        value->get<std::int64_t>() <= UINT32_MAX)
        return static_cast<std::uint32_t>(value->get<std::int64_t>());
    return input_wrong_type(name, "u32");
}

std::string clean_suggested_name(std::string_view name) {
    static constexpr std::string_view forbidden = "\"*/:<>?\\|";
    std::string kept;
    std::size_t count = 0, i = 0, len = 0;
    // The limit counts kept characters, so dropped ones use up none of the 120. The trimming below
    // can shorten the result further, and the underscore before a device name can make it 121.
    while (i < name.size() && count < suggested_name_max_chars) {
        auto c = decode_at(name, i, len);
        // An ill-formed byte becomes the replacement character U+FFFD, which is kept and counted
        // like any other.
        char32_t ch = c.value_or(0xFFFD);
        i += len;
        // The ranges are the control characters up to 0x1F, and 0x7F to 0x9F. The latter need the
        // decoded character, since in UTF-8 those bytes also occur inside ordinary letters.
        if (ch <= 0x1F || (ch >= 0x7F && ch <= 0x9F)) continue;
        if (ch < 0x80 && forbidden.find(static_cast<char>(ch)) != std::string_view::npos) continue;
        append_utf8(kept, ch);
        ++count;
    }
    // Blanks go first so that dots behind them are reached, and once more afterwards because
    // removing leading dots can uncover new ones: " .. Film. " becomes ".. Film.", then " Film",
    // then "Film".
    std::string_view rest = trim_white_space(kept);
    while (rest.starts_with('.')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '.' || rest.back() == ' ')) rest.remove_suffix(1);
    rest = trim_white_space(rest);
    if (rest.empty()) return std::string(default_export_name);
    std::string cleaned(rest);
    // The stem ends at the first dot, not the last: "nul.tar.gz" has the stem "nul" and becomes
    // "_nul.tar.gz".
    std::string_view stem = trim_white_space(std::string_view(cleaned).substr(0, cleaned.find('.')));
    if (is_reserved_device_name(stem)) return "_" + cleaned;
    return cleaned;
}

std::optional<std::string> lower_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    std::size_t dot = name.rfind('.');
    // The name ".." needs its own test because its last dot stands at position 1, not 0.
    // "Film.tar.GZ" gives "gz"; "Film." gives an empty extension, which matches no checked filter.
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!is_valid_utf8(ext)) return std::nullopt;
    for (char& c : ext) c = ascii_lower(c);
    return ext;
}

std::optional<std::filesystem::path> local_dialog_path(const std::filesystem::path& answer) {
    std::string text = answer.native();
    if (text.starts_with("file:")) {
        std::string_view rest = std::string_view(text).substr(5);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) return std::nullopt;
            std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") return std::nullopt;
            rest.remove_prefix(slash);
        }
        text = percent_decode(rest);
    }
    std::filesystem::path path(text);
    // An empty file name means the path ends in a slash and so names a folder.
    if (text.empty() || !path.is_absolute() || path.filename().empty()) return std::nullopt;
    return path;
}

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit) {
    // Non-blocking, so that opening a FIFO without a writer cannot hang; the type check on the
    // open descriptor refuses everything but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // `errno` is read here, and at the returns below, before the descriptor is closed, since
    // closing could overwrite it.
    if (fd < 0) return io_error(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return io_error(errno);
    if (!S_ISREG(info.st_mode)) return AppError::invalid_input(std::string(invalid_open_path_text));
    // The number in the message is whole mebibytes: 26214400 / 1048576 gives 25.
    const AppError too_large = AppError::invalid_input(std::string(file_too_large_prefix) +
                                                       std::to_string(limit / 1048576) +
                                                       std::string(file_too_large_suffix));
    // Refused by the reported size before a buffer of that size is allocated.
    if (static_cast<std::uint64_t>(info.st_size) > limit) return too_large;

    // Read up to one byte past the limit: a file that grew since fstat is caught here.
    std::string data(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    while (true) {
        // The extra byte lets an unchanged file end without growing the buffer: 10 bytes leave one
        // free, and the next read returns 0. A full buffer means the file grew, so it becomes 11 *
        // 2 + 4096 = 4118 bytes, capped at `limit` + 1; once that is full, the file is too large
        // and reading stops.
        if (used == data.size()) {
            if (data.size() > limit) break;
            data.resize(std::min<std::uint64_t>(limit + 1, data.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            // A read interrupted by a signal transferred nothing and is simply repeated.
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limit) return too_large;
    data.resize(used);
    return data;
}

Result<OpenFileInput> read_open_file_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct OpenFileInput");
    OpenFileInput input;
    // The order of the checks decides which fault is reported: an empty object is refused for
    // "filters", not for "title".
    auto it = value.find("filters");
    if (it == value.end()) return input_missing("filters");
    if (!it->is_array()) return input_wrong_type("filters", "a sequence");
    for (const auto& filter : *it) input.filters.push_back(QH_TRY(read_filter(filter)));
    input.title = QH_TRY(input_text(value, "title"));
    return input;
}

Result<SaveFileInput> read_save_file_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct SaveFileInput");
    SaveFileInput input;
    auto it = value.find("filter");
    if (it == value.end()) return input_missing("filter");
    input.filter = QH_TRY(read_filter(*it));
    input.suggested_name = QH_TRY(input_text(value, "suggestedName"));
    input.title = QH_TRY(input_text(value, "title"));
    input.data = QH_TRY(input_text(value, "data"));
    return input;
}

Result<nlohmann::ordered_json> file_open(HostServices& host, OpenFileInput input) {
    std::string title = QH_TRY(checked_title(input.title));
    if (input.filters.empty() || input.filters.size() > max_filters)
        return AppError::invalid_input(std::string(invalid_filters_text));
    std::vector<FileFilter> filters;
    for (const FileFilter& filter : input.filters) filters.push_back(QH_TRY(checked_filter(filter)));

    std::optional<std::filesystem::path> answer = host.pick_open_file(title, filters);
    // A cancelled dialog is a normal answer, null, and not an error.
    if (!answer) return nlohmann::ordered_json(nullptr);
    std::optional<std::filesystem::path> path = local_dialog_path(*answer);
    if (!path) return AppError::invalid_input(std::string(invalid_open_path_text));

    // The dialog's filters do not bind the user's choice, so the extension is compared again here,
    // before the file is opened. A name without an extension is refused.
    std::optional<std::string> ext = lower_extension(*path);
    bool allowed = false;
    for (const FileFilter& filter : filters)
        for (const std::string& candidate : filter.extensions) allowed = allowed || (ext && *ext == candidate);
    if (!allowed) return AppError::invalid_input(std::string(wrong_file_type_text));

    std::string data = QH_TRY(read_bounded_file(*path, open_file_limit));
    std::string name = file_name_text(*path);
    log_info(file_log_target, std::string(imported_log_prefix) + name);
    nlohmann::ordered_json out;
    out["fileName"] = name;
    out["data"] = storage::encode_base64(data);
    return out;
}

namespace {

// The folder of the last file saved, and the last one recorded for the next start, for the
// whole process.
std::mutex save_folder_mutex;
std::filesystem::path last_save_folder;
std::filesystem::path last_recorded_folder;

// The error-code form makes an unreadable or vanished folder count as absent instead of throwing.
bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::filesystem::path save_dialog_folder() {
    {
        // The lock covers just the shared folder; the platform lookups below run without it. The
        // folder is tested at each call because it may have been deleted or unmounted since the
        // last save.
        std::lock_guard lock(save_folder_mutex);
        if (is_folder(last_save_folder)) return last_save_folder;
    }
    if (auto documents = platform::user_documents_dir(); documents && is_folder(*documents)) return *documents;
    if (auto home = platform::home_dir(); home && is_folder(*home)) return *home;
    return {};
}

void forget_save_folder() {
    std::lock_guard lock(save_folder_mutex);
    last_save_folder.clear();
    // Cleared as well, so that the next save records its folder again.
    last_recorded_folder.clear();
}

Result<nlohmann::ordered_json> file_save(HostServices& host, SaveFileInput input) {
    std::string title = QH_TRY(checked_title(input.title));
    FileFilter filter = QH_TRY(checked_filter(input.filter));
    std::string suggested = clean_suggested_name(input.suggested_name);
    // Checked before decoding, so oversized text costs no second buffer. The longest complete
    // base64 text still accepted has 89478484 characters, which is at most 67108863 bytes, one
    // below 64 MiB.
    if (input.data.size() >= save_data_max_chars) return AppError::invalid_input(std::string(export_too_large_text));
    std::optional<storage::Bytes> bytes = storage::decode_base64_strict(input.data);
    if (!bytes) return AppError::invalid_input(std::string(invalid_export_data_text));

    nlohmann::ordered_json cancelled;
    cancelled["saved"] = false;
    cancelled["fileName"] = nullptr;
    std::filesystem::path target;
    // Each round shows the dialog once. It ends with a cancel, an unusable location, a usable
    // target, or an error when the fifth answer still collides.
    for (std::size_t ask = 0;; ++ask) {
        std::optional<std::filesystem::path> answer = host.pick_save_file(title, suggested, {filter}, save_dialog_folder());
        if (!answer) return cancelled;
        std::optional<std::filesystem::path> path = local_dialog_path(*answer);
        if (!path) return AppError::invalid_input(std::string(export_invalid_location));
        std::optional<std::string> ext = lower_extension(*path);
        bool matches = false;
        for (const std::string& candidate : filter.extensions) matches = matches || (ext && *ext == candidate);
        if (matches) {
            target = *path;
            break;
        }
        std::filesystem::path adjusted = *path;
        // The extension is appended, not exchanged: with "pdf", "Film" becomes "Film.pdf" and
        // "Film.txt" becomes "Film.txt.pdf".
        adjusted += "." + filter.extensions.front();
        // The dialog confirmed replacing the name the user typed, not this one: an existing file
        // under the adjusted name is only replaced after the user chose that name itself.
        std::error_code ec;
        // The status is that of the link itself, so a symbolic link counts as existing even when
        // its destination is gone.
        if (!std::filesystem::exists(std::filesystem::symlink_status(adjusted, ec))) {
            target = adjusted;
            break;
        }
        if (ask + 1 >= save_dialog_max_asks) {
            return AppError::invalid_input(std::string(save_target_exists_prefix) + file_name_text(adjusted) +
                                           std::string(save_target_exists_suffix));
        }
        // The colliding name is offered in the next dialog. If the user accepts it, its extension
        // matches and the loop ends above, with the replacement now confirmed by the dialog.
        suggested = file_name_text(adjusted);
    }

    // The next start clears what a killed export leaves in this folder: recorded before the
    // write, so that a kill during the first export there is covered too.
    bool new_folder = false;
    {
        std::lock_guard lock(save_folder_mutex);
        // Only the latest folder is remembered, so repeated saves to one folder record it once,
        // while switching from A to B and back records A again. The recording itself happens after
        // the lock is released.
        new_folder = last_recorded_folder != target.parent_path();
        last_recorded_folder = target.parent_path();
    }
    if (new_folder)
        if (auto data_dir = platform::local_data_dir(branding::load_branding().identifier))
            storage::record_export_folder(*data_dir, target.parent_path());
    QH_TRY(storage::write_export_file(target, std::span<const std::uint8_t>(bytes->data(), bytes->size())));
    {
        // Set only after the write succeeded, so a failed export does not move the folder where
        // the next dialog starts.
        std::lock_guard lock(save_folder_mutex);
        last_save_folder = target.parent_path();
    }
    std::string name = file_name_text(target);
    log_info(file_log_target, std::string(exported_log_prefix) + name);
    nlohmann::ordered_json out;
    out["saved"] = true;
    out["fileName"] = name;
    return out;
}

void register_file_commands(CommandTable& table) {
    // The argument list mirrors the body's parameters: the host comes from the application, and
    // only "input" is read from the page's JSON.
    table.add("file_open", CommandKind::FileBlocking, file_open, arg::host(),
              arg::input<OpenFileInput>("input", as_arg_reader(read_open_file_input)));
    table.add("file_save", CommandKind::FileBlocking, file_save, arg::host(),
              arg::input<SaveFileInput>("input", as_arg_reader(read_save_file_input)));
}

}  // namespace qh::commands
