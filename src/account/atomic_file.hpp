// Writes a complete file in one step: the bytes go to a hidden temporary file beside the
// target (".<name>.<uuid v7>.tmp"), are flushed to the disk, and the temporary file is moved
// over the target. A failed write leaves the target as it was and removes the temporary file.
// The same rules and texts as the export file writer. No lock; safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace qh {

inline constexpr std::string_view write_protected_text =
    "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet.";

VoidResult write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace qh
