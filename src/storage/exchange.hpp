// The export writer: writes a whole file in one step. The bytes go to a hidden temporary file
// in the target's own folder (created exclusively, never through a symbolic link), are flushed
// to the disk, and the temporary file is then renamed over the target. A failed write leaves
// the target's previous contents untouched and removes its temporary file; only a crash can
// leave one behind ("." + name + "." + UUID + ".tmp").
// No state, no lock; safe from any thread. Two writers of one target each use their own
// temporary file, the last rename wins. The target's folder is never created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
//   access denied while creating, writing, flushing or renaming
//                                              → Storage "Die Datei ist schreibgeschützt oder …"
//   any other input/output failure             → Storage "Dateisystem: " + the system's text
VoidResult write_export_file(const std::filesystem::path& target, std::span<const std::uint8_t> data);
VoidResult write_export_file(const std::filesystem::path& target, std::string_view data);

// The hidden temporary name for `file_name`: "." + file_name + "." + UUID v7 + ".tmp".
std::string export_temp_name(std::string_view file_name);

// Fault seam for tests: the steps of one write, in order.
enum class ExportStep { Create, Write, Flush, Move };
// Called before each step; a non-zero answer fails that step as if the system had reported
// that errno. An empty function (the default) injects nothing. Not for production code.
using ExportFaultHook = std::function<int(ExportStep)>;
void set_export_fault_hook(ExportFaultHook hook);

}  // namespace qh::storage
