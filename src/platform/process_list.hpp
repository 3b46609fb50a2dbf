// Whether a program runs, by its image name, from the Linux process table (/proc). A process
// matches when its command name (/proc/<pid>/comm, which the kernel cuts to 15 bytes), the
// file name of its executable (/proc/<pid>/exe) or of its first argument (/proc/<pid>/cmdline,
// "/" and "\\" both count as separators, for programs started through a Windows layer) equals
// the image name or the image name without a final ".exe", ASCII letters compared without
// case. Never fails: unreadable entries are passed over. Safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace qh::platform {

bool is_process_running(std::string_view image_name);
// The same over another process table (tests).
bool is_process_running(std::string_view image_name, const std::filesystem::path& proc_root);

}  // namespace qh::platform
