/*
 * Walks the numbered folders of a process table and compares up to three names per process with
 * the wanted one: the command name, the executable's file name and the first argument's file name.
 * The checks run in that order and the first match ends the search. A source that cannot be read
 * leaves the decision to the next one.
 */
#include "platform/process_list.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "lib/ascii.hpp"

namespace qh::platform {

namespace {

constexpr std::size_t comm_length = 15;  // TASK_COMM_LEN - 1

// Reads at most the first 4096 bytes and trims to what arrived, because files under /proc report
// no useful size. A file that cannot be opened gives an empty text, as when the process has just
// ended.
std::string read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string data;
    data.resize(4096);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

std::string_view base_name(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool is_process_running(std::string_view image_name, const std::filesystem::path& proc_root) {
    std::vector<std::string> names {ascii_lower(image_name)};
    // "Tool.exe" is looked for as "tool.exe" and "tool"; a bare ".exe" stays as it is, since
    // nothing would remain.
    if (names[0].size() > 4 && names[0].ends_with(".exe")) names.push_back(names[0].substr(0, names[0].size() - 4));
    if (names[0].empty()) return false;

    auto matches = [&](std::string_view candidate, bool cut_to_comm) {
        std::string lower = ascii_lower(candidate);
        for (const auto& name : names) {
            if (lower == name) return true;
            // A command name of exactly 15 bytes may have been cut, so it need only be the
            // beginning of a longer name: "verylongprogram" matches "verylongprogramname". Shorter
            // ones must be equal.
            if (cut_to_comm && lower.size() == comm_length && name.size() > comm_length &&
                name.compare(0, comm_length, lower) == 0)
                return true;
        }
        return false;
    };

    std::error_code ec;
    std::filesystem::directory_iterator it(proc_root, ec);
    if (ec) return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        if (!all_digits(it->path().filename().string())) continue;
        const auto& dir = it->path();

        std::string comm = read_small_file(dir / "comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
        if (!comm.empty() && matches(comm, true)) return true;

        std::error_code link_ec;
        auto exe = std::filesystem::read_symlink(dir / "exe", link_ec);
        if (!link_ec) {
            std::string target = exe.string();
            // The kernel adds these 10 characters to the link's target when the file was removed
            // while the program runs.
            if (target.ends_with(" (deleted)")) target.resize(target.size() - 10);
            if (matches(base_name(target), false)) return true;
        }

        std::string cmdline = read_small_file(dir / "cmdline");
        // Arguments are separated by NUL; without one, find gives npos and min takes the whole
        // text.
        std::string_view first(cmdline.data(), std::min(cmdline.find('\0'), cmdline.size()));
        if (!first.empty() && matches(base_name(first), false)) return true;
    }
    return false;
}

bool is_process_running(std::string_view image_name) { return is_process_running(image_name, "/proc"); }

}  // namespace qh::platform
