/*
 * Takes an update from the manifest to a swapped program folder. Updater::build checks the
 * configuration; check fetches the manifest and hands it to read_manifest, whose description the
 * caller later gives to download_and_install. That method clears old leftovers, downloads,
 * verifies, unpacks and swaps in this order, so nothing is unpacked before its signature holds.
 * Its temporary names carry a time and a process id, by which remove_stale_staging tells an
 * abandoned run from a live one.
 */
#include "update/updater.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lib/clock.hpp"
#include "lib/error.hpp"
#include "lib/json_depth.hpp"
#include "lib/log.hpp"
#include "update/semver.hpp"
#include "update/url.hpp"

namespace qh::update {

namespace {

constexpr std::string_view update_log_target = "app_lib::commands::update";
// Beside the install folder ".<name>": the download ".<name>.download-<ms>-<pid>.tar.gz" and
// the unpack folder ".<name>.update-<ms>-<pid>".
constexpr std::string_view download_infix = ".download-";
constexpr std::string_view staging_infix = ".update-";
constexpr std::string_view archive_suffix = ".tar.gz";

AppError update_error(std::string text) { return AppError::network(std::move(text)); }

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    // A member of another type counts as absent, so "notes": null gives nullopt.
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Removes a folder or file; failures only logged: the caller's outcome is already decided.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    // A path that does not exist is no error here, so callers may name paths that were never
    // created or have been renamed away.
    std::filesystem::remove_all(path, ec);
    if (ec) log_warn(update_log_target, "Nicht entfernt: " + path.filename().string() + " (" + ec.message() + ")");
}

// Swaps two folders in one step; falls back to two renames where the file system cannot.
VoidResult swap_folders(const std::filesystem::path& fresh, const std::filesystem::path& current,
                        const std::filesystem::path& parked) {
    // After the exchange `fresh` holds the old program; the caller removes it.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, current.c_str(), RENAME_EXCHANGE) == 0) return {};
    // These two codes mean that the file system or the kernel does not know the exchange. For
    // other errors both folders are still in place and the fallback is not tried.
    if (errno != EINVAL && errno != ENOSYS)
        return update_error(std::string("Programmordner nicht austauschbar: ") + std::strerror(errno));
    std::error_code ec;
    // Unlike the exchange, this leaves a moment in which no folder has the install name. On
    // success the old program ends up in `parked`, not in `fresh`.
    std::filesystem::rename(current, parked, ec);
    if (ec) return update_error("Programmordner nicht austauschbar: " + ec.message());
    std::filesystem::rename(fresh, current, ec);
    if (ec) {
        // A second error code, so that the message still names the failure of the swap and not the
        // outcome of moving the old folder back.
        std::error_code back;
        std::filesystem::rename(parked, current, back);
        return update_error("Programmordner nicht austauschbar: " + ec.message());
    }
    return {};
}

}  // namespace

VoidResult run_program(const std::vector<std::string>& argv) {
    // Built before the fork, because allocating memory in the child is not allowed there. The
    // pointers refer to the strings in `argv`, which must hold at least the program name; execvp
    // needs the closing null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int err_pipe[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 puts on
    // standard error does not inherit the flag and stays open.
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return update_error(std::string("pipe: ") + std::strerror(errno));
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        return update_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        ::dup2(err_pipe[1], STDERR_FILENO);
        // The program gets empty input and its normal output is dropped; only standard error
        // reaches the parent.
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            ::dup2(devnull, STDOUT_FILENO);
        }
        ::execvp(args[0], args.data());
        // Reached only when execvp failed. The text goes through the pipe into the parent's error
        // message, and _exit skips the exit handlers and stream buffers copied from the parent.
        const char msg[] = "exec failed\n";
        (void)!::write(STDERR_FILENO, msg, sizeof msg - 1);
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    std::string err;
    char buf[4096];
    // The pipe is drained before waiting: a child blocked on a full pipe would never end, and
    // waitpid would hang. End of file can arrive only because the parent closed its own write end
    // above.
    for (;;) {
        ssize_t n = ::read(err_pipe[0], buf, sizeof buf);
        if (n > 0) {
            // The limit is tested before appending, so up to 20479 bytes are kept. Later output is
            // still read and thrown away to keep the child running.
            if (err.size() < 16384) err.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(err_pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status has meaning only for a normal exit; a child killed by a signal takes the
    // other wording below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    std::string text = argv[0] + " endete mit ";
    text += WIFEXITED(status) ? "Status " + std::to_string(WEXITSTATUS(status)) : std::string("einem Signal");
    if (!err.empty()) text += ": " + err;
    return update_error(text);
}

Result<Updater> Updater::build(const UpdaterConfig& config) {
    if (!is_secure_or_loopback_url(config.endpoint))
        return update_error("Manifest-Adresse ist nicht HTTPS: " + config.endpoint);
    MinisignPublicKey key = QH_TRY(parse_minisign_public_key_base64(config.pubkey));
    // read_manifest parses this version again and uses the result unchecked, so no Updater may
    // exist with one that does not parse.
    if (!parse_semver(config.current_version))
        return update_error("Programmversion ist keine gültige Version: " + config.current_version);
    std::filesystem::path install_dir = config.install_dir;
    std::filesystem::path program_file = config.program_file;
    if (install_dir.empty() || program_file.empty()) {
        std::error_code ec;
        // The link names the running executable. For /opt/app/prog the folder becomes /opt/app and
        // the program prog; each is filled in only if the configuration left it empty.
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return update_error("Programmdatei nicht bestimmbar: " + ec.message());
        if (install_dir.empty()) install_dir = exe.parent_path();
        if (program_file.empty()) program_file = exe.filename();
    }
    return Updater(config, key, std::move(install_dir), std::move(program_file));
}

Result<std::optional<UpdateDescription>> Updater::check() const {
    HttpResponse response = QH_TRY(http_get(m_config.endpoint, manifest_max_bytes, m_config.manifest_limits));
    // A 204 answer has no body, so it must be handled before parsing, where empty text would be
    // invalid JSON.
    if (response.status == 204) return std::optional<UpdateDescription> {};
    if (json_too_deep(response.body)) return update_error("Manifest ist zu tief verschachtelt");
    // The last argument turns exceptions off; bad input yields a discarded value instead.
    nlohmann::json manifest = nlohmann::json::parse(response.body, nullptr, false);
    if (manifest.is_discarded()) return update_error("Manifest ist kein gültiges JSON");
    return read_manifest(manifest);
}

Result<std::optional<UpdateDescription>> Updater::read_manifest(const nlohmann::json& manifest) const {
    if (!manifest.is_object()) return update_error("Manifest ist kein JSON-Objekt");
    auto version_text = string_member(manifest, "version");
    if (!version_text) return update_error("Manifest nennt keine Version");
    std::string_view version_view = *version_text;
    // parse_semver refuses a leading "v", so one is dropped: "v1.4.0" is read and passed on as
    // "1.4.0".
    if (!version_view.empty() && version_view.front() == 'v') version_view.remove_prefix(1);
    auto release = parse_semver(version_view);
    if (!release) return update_error("Manifest-Version ist ungültig: " + *version_text);
    auto current = parse_semver(m_config.current_version);
    // Build parts do not count here: "1.2.0+2" is no update for "1.2.0+1". This comes before the
    // platform lookup, so a manifest without an entry for this platform is an error only when its
    // release is newer.
    if (compare_precedence(*release, *current) <= 0) return std::optional<UpdateDescription> {};

    UpdateDescription update;
    update.current_version = m_config.current_version;
    update.version = std::string(version_view);
    update.notes = string_member(manifest, "notes");
    update.pub_date = string_member(manifest, "pub_date");
    update.manifest = manifest;
    update.target = m_config.platform_key;
    std::optional<std::string> url, signature;
    auto platforms = manifest.find("platforms");
    // The manifest has two forms: one entry per platform, or a single address and signature at the
    // top level. Once "platforms" is present, even as null, the top level is no longer consulted.
    if (platforms != manifest.end()) {
        if (!platforms->is_object()) return update_error("Manifest-Plattformen sind kein JSON-Objekt");
        auto entry = platforms->find(m_config.platform_key);
        if (entry == platforms->end() || !entry->is_object())
            return update_error("Manifest enthält keinen Eintrag für " + m_config.platform_key);
        url = string_member(*entry, "url");
        signature = string_member(*entry, "signature");
    } else {
        url = string_member(manifest, "url");
        signature = string_member(manifest, "signature");
    }
    if (!url) return update_error("Manifest nennt keine Download-Adresse für " + m_config.platform_key);
    if (!signature) return update_error("Manifest nennt keine Signatur für " + m_config.platform_key);
    update.download_url = *url;
    update.signature = *signature;
    return std::optional<UpdateDescription>(std::move(update));
}

std::filesystem::path Updater::plain_install_dir() const {
    // "/opt/app/" has an empty file name and "/opt/app" as its parent, so the temporary names
    // would lack the folder's name and land inside it. One step up gives "/opt/app".
    std::filesystem::path install_dir = m_install_dir;
    while (!install_dir.empty() && install_dir.filename().empty()) install_dir = install_dir.parent_path();
    return install_dir;
}

void Updater::remove_stale_staging() const {
    const std::filesystem::path install_dir = plain_install_dir();
    const std::string stem = "." + install_dir.filename().string();
    std::error_code ec;
    std::filesystem::directory_iterator it(install_dir.parent_path(), ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        std::string_view rest = name;
        const std::string download = stem + std::string(download_infix);
        const std::string staging = stem + std::string(staging_infix);
        // Other names are skipped, including ".<name>.old-" folders, which may hold the only copy
        // of the program after a failed swap.
        if (rest.starts_with(download)) rest.remove_prefix(download.size());
        else if (rest.starts_with(staging)) rest.remove_prefix(staging.size());
        else continue;
        // ".app.download-1700000000000-4242.tar.gz" is now down to "1700000000000-4242".
        if (rest.ends_with(archive_suffix)) rest.remove_suffix(archive_suffix.size());
        // "<ms>-<pid>": only a run that ended is cleaned up after.
        auto dash = rest.rfind('-');
        if (dash == std::string_view::npos) continue;
        std::string pid_text(rest.substr(dash + 1));
        // Nine digits at most keep std::stol from overflowing and the value within pid_t.
        if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos || pid_text.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(pid_text));
        // Signal 0 sends nothing and only asks whether the process exists. Failure with EPERM
        // means it runs under another user, so only ESRCH counts as gone. The own id is skipped
        // because another thread may be installing. An id reused by a new process merely keeps the
        // leftovers longer.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        log_info(update_log_target, "Reste einer abgebrochenen Installation entfernt: " + name);
        remove_quietly(it->path());
    }
}

VoidResult Updater::download_and_install(const UpdateDescription& update, const PieceCallback& on_piece,
                                         const std::function<void()>& on_downloaded) const {
    // Parsed first, so a malformed signature fails before anything is downloaded or deleted.
    MinisignSignature signature = QH_TRY(parse_minisign_signature_base64(update.signature));
    remove_stale_staging();
    std::filesystem::path install_dir = plain_install_dir();
    std::filesystem::path parent = install_dir.parent_path();
    std::string stem = "." + install_dir.filename().string();
    std::string stamp = std::to_string(now_ms()) + "-" + std::to_string(::getpid());
    // The temporary paths lie beside the install folder because a rename cannot cross file
    // systems.
    std::filesystem::path archive = parent / (stem + std::string(download_infix) + stamp + std::string(archive_suffix));
    std::filesystem::path staging = parent / (stem + std::string(staging_infix) + stamp);
    std::filesystem::path parked = parent / (stem + ".old-" + stamp);

    // Runs on every way out, early returns included. After a successful exchange `staging` holds
    // the old program, which is thereby deleted; after the fallback that path no longer exists.
    struct Cleanup {
        std::vector<std::filesystem::path> paths;
        ~Cleanup() {
            for (const auto& p : paths) remove_quietly(p);
        }
    } cleanup {{archive, staging}};

    QH_TRY(http_download(update.download_url, archive, on_piece, m_config.download_limits));
    // Reports only that the transfer is complete; the signature is checked afterwards and may
    // still fail.
    if (on_downloaded) on_downloaded();
    QH_TRY(verify_minisign_file(archive, signature, m_key));

    std::error_code ec;
    // tar does not create the folder given with -C, so it has to exist.
    std::filesystem::create_directory(staging, ec);
    if (ec) return update_error("Entpackordner nicht anlegbar: " + ec.message());
    // Each path is its own argument, so spaces need no quoting. With --no-same-owner the files
    // belong to the user running the update, even when that is root.
    QH_TRY(run_program({"tar", "-xzf", archive.string(), "-C", staging.string(), "--no-same-owner"}));
    // Last test before the swap: an archive without the program at this path from its top would
    // replace a working folder with one that cannot start.
    if (!std::filesystem::is_regular_file(staging / m_program_file, ec))
        return update_error("Das Update enthält das Programm " + m_program_file.string() + " nicht");
    // `parked` is removed only after a swap that succeeded: a failed fallback may leave the
    // old program there.
    QH_TRY(swap_folders(staging, install_dir, parked));
    // Does nothing after an exchange, which never creates `parked`; after the fallback it deletes
    // the old program.
    remove_quietly(parked);
    return {};
}

}  // namespace qh::update
