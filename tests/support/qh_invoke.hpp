// Runs the qh-invoke tool as a real process against a library folder.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace qh::test {

struct ToolRun {
    int status {-1};  // the exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs qh-invoke with `args` (already shell-quoted) and the library folder `library` (none: the
// variable is removed), feeding `input` on standard input.
inline ToolRun qh_invoke(const std::string& args, const std::filesystem::path& library, const std::string& input = "") {
    TempDir dir("qh-invoke-run");
    write_file(dir / "in", input);
    std::string env = library.empty() ? "env -u SCREENPLAY_LIBRARY_DIR " : "env SCREENPLAY_LIBRARY_DIR='" + library.string() + "' ";
    std::string command = env + "'" QH_BINARY_DIR "/qh-invoke' " + args + " < '" + (dir / "in").string() + "' 2>'" +
                          (dir / "err").string() + "'";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = read_file(dir / "err");
    return run;
}

}  // namespace qh::test
