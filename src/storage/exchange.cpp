#include "storage/exchange.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "lib/ids.hpp"
#include "lib/uuid7.hpp"
#include "storage/connection.hpp"
#include "storage/held_file.hpp"

namespace qh::storage {

namespace {

std::mutex g_hook_mutex;
ExportFaultHook g_hook;

int injected_fault(ExportStep step) {
    std::lock_guard lock(g_hook_mutex);
    return g_hook ? g_hook(step) : 0;
}

AppError io_error(int err) {
    // A read-only file system (a locked memory card) is as write-protected as the file.
    if (err == EACCES || err == EPERM || err == EROFS) return AppError::storage(std::string(export_write_protected));
    return file_system_error(std::error_code(err, std::generic_category()));
}

constexpr std::string_view export_temp_suffix = ".tmp";
constexpr std::size_t uuid_chars = 36;

// The mark, a UUID in its text form, ".tmp".
bool is_export_temp_name(std::string_view name) {
    if (name.size() != export_temp_prefix.size() + uuid_chars + export_temp_suffix.size() ||
        !name.starts_with(export_temp_prefix) || !name.ends_with(export_temp_suffix))
        return false;
    return is_canonical_uuid(name.substr(export_temp_prefix.size(), uuid_chars));
}

// Writes everything; interrupted writes are repeated, a write that takes no bytes fails.
VoidResult write_all(int fd, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        if (n == 0) return filesystem_error_to_app_error(export_short_write);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

VoidResult write_temp(int fd, std::span<const std::uint8_t> data) {
    if (int err = injected_fault(ExportStep::Write)) return io_error(err);
    QH_TRY(write_all(fd, data));
    if (int err = injected_fault(ExportStep::Flush)) return io_error(err);
    if (::fsync(fd) != 0) return io_error(errno);
    return {};
}

}  // namespace

void set_export_fault_hook(ExportFaultHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

std::string export_temp_name() {
    return std::string(export_temp_prefix) + new_uuid_v7_string() + std::string(export_temp_suffix);
}

VoidResult write_export_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    if (target.empty() || !target.has_relative_path()) return AppError::invalid_input(std::string(export_invalid_location));
    std::filesystem::path name = target.filename();
    if (name.empty() || name == "." || name == "..") return AppError::invalid_input(std::string(export_invalid_file_name));
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    remove_export_leftovers(folder);
    const std::filesystem::path temp = folder / export_temp_name();
    if (int err = injected_fault(ExportStep::Create)) return io_error(err);
    // The name is fresh, so exclusive creation costs nothing and never follows a planted link.
    // The hold lasts until the file has its final name or is gone; the bytes go through the
    // holder's own descriptor, never through the name.
    HeldFile held(temp, 0666);
    if (held.error()) return io_error(held.error().value());

    VoidResult written = write_temp(held.fd(), data);
    if (written.ok()) {
        if (int err = injected_fault(ExportStep::Move)) {
            written = io_error(err);
        } else if (std::rename(temp.c_str(), target.c_str()) != 0) {
            written = io_error(errno);
        }
    }
    if (!written.ok()) {
        ::unlink(temp.c_str());  // best effort; the step's error is the answer
        return written;
    }
    // Makes the rename itself durable; a folder that cannot be synced changes nothing written.
    int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        (void)::fsync(dir_fd);
        ::close(dir_fd);
    }
    return {};
}

void remove_export_leftovers(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!is_export_temp_name(path.filename().native())) continue;
        std::error_code status_ec;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, status_ec))) continue;
        // A live writer holds its file until it is renamed or removed.
        (void)remove_unheld(path);
    }
}

void record_export_folder(const std::filesystem::path& data_dir, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    (void)write_export_file(data_dir / export_folder_record_name, std::string_view(folder.native()));
}

std::optional<std::filesystem::path> recorded_export_folder(const std::filesystem::path& data_dir) {
    int fd = ::open((data_dir / export_folder_record_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    ssize_t n;
    while (text.size() <= 65536 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (text.empty() || text.size() > 65536 || text.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(text);
}

VoidResult write_export_file(const std::filesystem::path& target, std::string_view data) {
    return write_export_file(
        target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace qh::storage
