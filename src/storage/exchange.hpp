// The export writer: writes a whole file in one step. The bytes go to a hidden temporary file
// in the target's own folder (created exclusively, never through a symbolic link, and held
// while it is written, see held_file.hpp), are flushed to the disk, and the temporary file is
// then renamed over the target. A failed write leaves the target's previous contents untouched
// and removes its temporary file; only a crash can leave one behind. The temporary name is of
// one length whatever the target's (a target name the system takes always has room) and carries
// the program's mark, ".quillhaven-export-" + UUID + ".tmp": each write first removes those in
// its folder that no live process holds, and the start does so in the folder of the last export
// (`record_export_folder`); files of any other name, other programs' among them, stay.
// No state, no lock; safe from any thread. Two writers of one target each use their own
// temporary file, the last rename wins. The target's folder is never created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "lib/result.hpp"

namespace qh::storage {

inline constexpr std::string_view export_invalid_location = "Ungültiger Speicherort.";
inline constexpr std::string_view export_invalid_file_name = "Ungültiger Dateiname.";
inline constexpr std::string_view export_write_protected =
    "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet.";
inline constexpr std::string_view export_short_write = "failed to write whole buffer";

// Writes `data` to `target` (folder and name, extension included).
//   no parent folder (empty path, a root)      → InvalidInput "Ungültiger Speicherort."
//   no file name (ends in "..", ".", "/")       → InvalidInput "Ungültiger Dateiname."
//   access denied (or a read-only file system) while creating, writing, flushing or renaming
//                                              → Storage "Die Datei ist schreibgeschützt oder …"
//   no space left (ENOSPC, EDQUOT)             → the disk-full error (storage/connection.hpp)
//   any other input/output failure             → Storage "Dateisystem: " + the system's text
VoidResult write_export_file(const std::filesystem::path& target, std::span<const std::uint8_t> data);
VoidResult write_export_file(const std::filesystem::path& target, std::string_view data);

// A new hidden temporary name: ".quillhaven-export-" + UUID v7 + ".tmp" (59 characters).
inline constexpr std::string_view export_temp_prefix = ".quillhaven-export-";
std::string export_temp_name();

// Removes the temporary files of the export writer in `folder` that no live process holds
// (regular files named as `export_temp_name` makes them), each only under its lock (see
// `remove_unheld`). Best effort: what cannot be read or removed stays.
void remove_export_leftovers(const std::filesystem::path& folder);

// The folder of the last export, kept in a file of `data_dir` (the local data folder) for the
// next start's `remove_export_leftovers`. Recording is best effort.
inline constexpr std::string_view export_folder_record_name = "last-export-folder";
void record_export_folder(const std::filesystem::path& data_dir, const std::filesystem::path& folder);
std::optional<std::filesystem::path> recorded_export_folder(const std::filesystem::path& data_dir);

// Fault seam for tests: the steps of one write, in order.
enum class ExportStep { Create, Write, Flush, Move };
// Called before each step; a non-zero answer fails that step as if the system had reported
// that errno. An empty function (the default) injects nothing. Not for production code.
using ExportFaultHook = std::function<int(ExportStep)>;
void set_export_fault_hook(ExportFaultHook hook);

}  // namespace qh::storage
