// The crash hook in a real child process: an exception that escapes a thread is logged as
// "Absturz: " at Error, then the previous handler aborts the process.
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crash_hook.hpp"
#include "log_file.hpp"
#include "support/temp_dir.hpp"

namespace qh::host {
namespace {

TEST(CrashHook, LogsTheCrashThenHandsOnToThePreviousHandler) {
    test::TempDir dir;
    pid_t pid = fork();
    if (pid == 0) {
        RotatingLog::Options options;
        options.folder = dir.path();
        options.to_stdout = false;
        auto log = std::make_shared<RotatingLog>(options);
        if (!log->open().ok()) _exit(3);
        set_log_sink([log](LogLevel l, std::string_view t, std::string_view m) { log->write(l, t, m); });
        install_crash_hook();
        std::thread([] { throw std::runtime_error("Projektliste kaputt"); }).join();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    std::string text = test::read_file(dir / "Quillhaven.log");
    EXPECT_NE(text.find("][ERROR][app_lib] Absturz: Projektliste kaputt\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qh::host
