// The setup hook: decides where the library lives, takes over a former product's library
// while the new one is empty, creates the library folders, opens, recognises ("SPLB"),
// migrates and switches the library index to WAL, reconciles the projects folder, and puts the
// one AppState into the managed state. Runs once, before any command that needs the library
// (the desktop host runs it on a thread of its own and holds those commands at its start gate
// meanwhile); it takes no lock (the state does not exist until its end). It starts no thread itself: the
// host's `start_fallback` is called once, last, and starts the main-window fallback thread.
// Log target app_lib.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/managed.hpp"
#include "lib/result.hpp"
#include "storage/held_file.hpp"
#include "storage/legacy.hpp"

namespace qh::state {

inline constexpr const char* library_dir_variable = "SCREENPLAY_LIBRARY_DIR";
inline constexpr const char* no_local_data_dir_message = "Der lokale Datenordner der Anwendung ist nicht bestimmbar.";
inline constexpr const char* not_a_library_file_suffix = " ist keine Bibliotheksdatei dieser Anwendung.";
inline constexpr const char* library_in_use_message =
    "Die Bibliothek wird schon von einem anderen Quillhaven-Fenster verwendet.";

struct SetupContext {
    // The program version as text (see `format_program_version`).
    std::string version {QH_VERSION};
    // The bundle identifier of the application configuration; it names the local data folder.
    std::string config_identifier {"net.quillhaven.desktop"};
    // The application's local data folder; empty: $XDG_DATA_HOME (or ~/.local/share) joined
    // with `config_identifier`. None: the folder cannot be named and the setup fails.
    std::function<std::optional<std::filesystem::path>()> local_data_dir;
    // Starts the main-window fallback thread; called once after the state is managed.
    std::function<void()> start_fallback;
    // The former products looked for (tests replace the table).
    std::span<const storage::LegacyApp> legacy_apps {qh::storage::legacy_apps};
};

// The library folder of this start: SCREENPLAY_LIBRARY_DIR when set and not empty, else the
// local data folder's "library"; none when no local data folder can be named.
std::optional<std::filesystem::path> chosen_library_dir(const SetupContext& context);

// The desktop program's hold on its library folder: the flock of "library.lock" inside it, for
// the life of the process (a take-over carries the file along). The command-line tool and the
// dev host take none, so that they can work beside a running program.
struct LibraryHold {
    std::unique_ptr<storage::LockFile> lock;
};

// Creates the library folder and holds its lock file; the hold is put into `managed`. Fails
// with Conflict `library_in_use_message` when another live process holds it. A lock that the
// folder cannot give (no folder, no locks on that file system) is logged and the start goes on
// without one; the setup hook then says what is wrong with the folder.
VoidResult hold_library(ManagedState& managed, const SetupContext& context);

// Success once the managed state holds the AppState. Failures: Internal
// "Der lokale Datenordner der Anwendung ist nicht bestimmbar." when no local data folder can be
// named; Storage "Dateisystem: " + the system's message when a library folder cannot be made;
// the AppError of opening, recognising, migrating or switching the library index otherwise.
// The start reports display_app_error of it; `start_fallback` is not called on failure.
VoidResult app_setup(ManagedState& managed, const SetupContext& context);

// "major.minor.patch", then "-" and the pre-release part and "+" and the build part when present.
std::string format_program_version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                                   std::string_view pre_release = {}, std::string_view build = {});

}  // namespace qh::state
