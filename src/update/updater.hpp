// The updater: reads the release manifest at the configured endpoint, picks the entry of
// this platform, decides whether the release is newer than the running version, downloads
// the release archive with progress, verifies its minisign signature against the configured
// key and installs it: the signed .tar.gz is unpacked beside the install folder and swapped
// in atomically. Restarting is the caller's (HostServices::restart).
//
// Blocking (network, disk, a child "tar"); call it from a worker thread. Failures are
// AppErrors of kind Network whose message is the updater's German description. An Updater is
// immutable once built and may be shared between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "update/config.hpp"
#include "update/http.hpp"
#include "update/minisign.hpp"

namespace qh::update {

inline constexpr std::size_t manifest_max_bytes = 1 << 20;

// A release that is newer than the running version.
struct UpdateDescription {
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    nlohmann::json manifest;  // as received
    std::string download_url;
    std::string signature;  // base64 of the .minisig file
    std::string target;     // the platform key whose entry was used
};

class Updater {
public:
    // Fails when the endpoint is not HTTPS (HTTP only to loopback), the key does not parse or
    // the current version is not a semantic version.
    static Result<Updater> build(const UpdaterConfig& config);

    // nullopt when the manifest's release is not newer (or the server answers 204).
    Result<std::optional<UpdateDescription>> check() const;

    // Reads a manifest already received (the part of `check` after the request).
    Result<std::optional<UpdateDescription>> read_manifest(const nlohmann::json& manifest) const;

    // Downloads `update` (pieces reported through `on_piece`, `on_downloaded` once after the
    // last piece), verifies it, unpacks and swaps it into the install folder. Leaves no
    // download or staging folder behind on failure; the install folder is unchanged then.
    VoidResult download_and_install(const UpdateDescription& update, const PieceCallback& on_piece,
                                    const std::function<void()>& on_downloaded) const;

    // Removes the downloads and unpack folders that earlier runs left beside the install
    // folder (a run killed while installing), those of processes that no longer run.
    // Failures are only logged. Called at the start and before every installation.
    void remove_stale_staging() const;

    const std::filesystem::path& install_dir() const { return m_install_dir; }

private:
    Updater(UpdaterConfig config, MinisignPublicKey key, std::filesystem::path install_dir,
            std::filesystem::path program_file)
        : m_config(std::move(config)), m_key(key), m_install_dir(std::move(install_dir)),
          m_program_file(std::move(program_file)) {}

    // The install folder without trailing separators.
    std::filesystem::path plain_install_dir() const;

    UpdaterConfig m_config;
    MinisignPublicKey m_key;
    std::filesystem::path m_install_dir;
    std::filesystem::path m_program_file;
};

// Runs `argv[0]` (looked up in PATH) with `argv` and no shell; fails with its standard error
// text when it cannot start or ends with another status than 0.
VoidResult run_program(const std::vector<std::string>& argv);

}  // namespace qh::update
