#include "storage/exchange.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "lib/uuid7.hpp"

namespace qh::storage {

namespace {

std::mutex g_hook_mutex;
ExportFaultHook g_hook;

int injected_fault(ExportStep step) {
    std::lock_guard lock(g_hook_mutex);
    return g_hook ? g_hook(step) : 0;
}

AppError io_error(int err) {
    if (err == EACCES || err == EPERM) return AppError::storage(std::string(export_write_protected));
    return filesystem_error_to_app_error(std::error_code(err, std::generic_category()));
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

std::string export_temp_name(std::string_view file_name) {
    return "." + std::string(file_name) + "." + new_uuid_v7_string() + ".tmp";
}

VoidResult write_export_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
    if (target.empty() || !target.has_relative_path()) return AppError::invalid_input(std::string(export_invalid_location));
    std::filesystem::path name = target.filename();
    if (name.empty() || name == "." || name == "..") return AppError::invalid_input(std::string(export_invalid_file_name));
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    const std::filesystem::path temp = folder / export_temp_name(name.native());
    if (int err = injected_fault(ExportStep::Create)) return io_error(err);
    // The name is fresh, so exclusive creation costs nothing and never follows a planted link.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return io_error(errno);

    VoidResult written = write_temp(fd, data);
    if (::close(fd) != 0 && written.ok()) written = io_error(errno);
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

VoidResult write_export_file(const std::filesystem::path& target, std::string_view data) {
    return write_export_file(
        target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace qh::storage
