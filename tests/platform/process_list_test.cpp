/*
 * Checks the search for a running program by name, first against a real process started for the
 * test, then against a made-up process table in a temporary folder. In the made-up table, entries
 * are removed between steps so that each match can come from one source alone.
 */
#include <gtest/gtest.h>

#include "platform/process_list.hpp"
#include "platform/running_program.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using namespace qh::test;

TEST(ProcessList, FindsARealProcessByItsImageNameInAnyCase) {
    TempDir dir;
    // The process id in the name keeps test processes running in parallel from finding each
    // other's program.
    const std::string name = "QhProbe" + std::to_string(getpid());
    EXPECT_FALSE(platform::is_process_running(name + ".exe"));
    {
        RunningProgram program(dir.path(), name);
        EXPECT_TRUE(platform::is_process_running(name + ".exe"));
        EXPECT_TRUE(platform::is_process_running(name));
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(platform::is_process_running(upper + ".EXE"));
        // A name that merely begins like the process must not match.
        EXPECT_FALSE(platform::is_process_running(name + "x.exe"));
        program.stop();
        EXPECT_FALSE(platform::is_process_running(name + ".exe"));
    }
    // A program file that itself carries ".exe".
    RunningProgram with_suffix(dir.path(), name + ".exe");
    EXPECT_TRUE(platform::is_process_running(name + ".exe"));
}

TEST(ProcessList, ReadsCommExeAndCmdlineOfAProcessTable) {
    TempDir proc;
    auto entry = [&](const std::string& pid, const std::string& comm, const std::string& cmdline,
                     const std::string& exe = "") {
        // Builds one process folder. The exe link may dangle, as only its target text matters.
        std::filesystem::create_directories(proc / pid);
        write_file(proc / pid / "comm", comm + "\n");
        write_file(proc / pid / "cmdline", cmdline);
        if (!exe.empty()) std::filesystem::create_symlink(exe, proc / pid / "exe");
    };
    // The explicit length keeps the zero bytes that separate the arguments.
    entry("10", "bash", std::string("bash\0-l\0", 8));
    entry("self", "TarnWright", "TarnWright");  // not a process directory
    EXPECT_FALSE(platform::is_process_running("TarnWright.exe", proc.path()));

    // Only the command line names the program here, by a Windows path; comm shows the loader.
    entry("11", "wine64-preload", std::string("C:\\Programme\\TarnWright\\TarnWright.exe\0", 39));
    EXPECT_TRUE(platform::is_process_running("TarnWright.exe", proc.path()));
    std::filesystem::remove_all(proc / "11");

    // Linux adds " (deleted)" to the link target once the program file is gone, so the suffix must
    // not prevent a match.
    entry("12", "sleep", "", "/opt/tarnwright/tarnwright (deleted)");
    EXPECT_TRUE(platform::is_process_running("TarnWright.exe", proc.path()));
    std::filesystem::remove_all(proc / "12");

    // The kernel cuts command names to 15 bytes.
    entry("13", "ALongProgramNam", "");
    EXPECT_TRUE(platform::is_process_running("ALongProgramName.exe", proc.path()));
    EXPECT_FALSE(platform::is_process_running("TarnWright.exe", proc.path()));
    // A missing table counts as no process found.
    EXPECT_FALSE(platform::is_process_running("TarnWright.exe", proc / "missing"));
}
