/*
 * Replaces a file by writing and flushing a uniquely named neighbour, then renaming it over the
 * target. Until that last rename each failure ends with the temporary file unlinked and the target
 * untouched.
 */
#include "account/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace qh {
namespace {

// A time-ordered UUID (version 7) in its 36-character lower-case form.
std::string uuid_v7() {
    // All 16 bytes start random; the time then overwrites the first six, highest byte first, so
    // later names sort later. A time of 0x0123456789AB gives 01 23 45 67 89 AB.
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    auto ms = static_cast<std::uint64_t>(now_ms());
    for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
    // The upper half of byte 6 becomes the version, 7, and the top two bits of byte 8 the variant,
    // 10; the remaining bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x70);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, b, sizeof b);
    std::string s(hex);
    return s.substr(0, 8) + "-" + s.substr(8, 4) + "-" + s.substr(12, 4) + "-" + s.substr(16, 4) + "-" + s.substr(20);
}

AppError io_error(int err) {
    if (err == EACCES || err == EPERM) return AppError::storage(std::string(write_protected_text));
    return filesystem_error_to_app_error(std::error_code(err, std::generic_category()));
}

}  // namespace

VoidResult write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    // A bare name without a folder is refused, and so is the root, which is its own parent.
    if (!target.has_parent_path() || target.parent_path() == target) return AppError::invalid_input("Ungültiger Speicherort.");
    if (!target.has_filename() || target.filename() == "..") return AppError::invalid_input("Ungültiger Dateiname.");
    auto temp = target.parent_path() / ("." + target.filename().string() + "." + uuid_v7() + ".tmp");

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return io_error(errno);
    // The error number is passed in before close and unlink run, since either may change errno.
    auto fail = [&](int err) -> VoidResult {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return io_error(err);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return AppError::storage("Dateisystem: failed to write whole buffer");
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushing must come before the rename, or a crash could leave the target's name on incomplete
    // content.
    if (::fsync(fd) != 0) return fail(errno);
    int rc = ::close(fd);
    // The descriptor is gone even if close failed; -1 stops fail from closing a number another
    // thread may have received since.
    fd = -1;
    if (rc != 0) return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace qh
