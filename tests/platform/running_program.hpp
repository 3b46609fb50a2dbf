// A real process running under a chosen program name: a copy of /bin/sleep at
// <dir>/<name>, started with a long pause and ended (killed and reaped) with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace qh::test {

// Tests that run a program under a shared name (the former product's) hold this for their
// whole length, so parallel test processes never see each other's program.
class ProgramNameLock {
public:
    explicit ProgramNameLock(const std::string& name) {
        auto path = std::filesystem::temp_directory_path() / ("qh-test-program-" + name + ".lock");
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) throw std::runtime_error("program name lock failed");
    }
    ~ProgramNameLock() {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    ProgramNameLock(const ProgramNameLock&) = delete;
    ProgramNameLock& operator=(const ProgramNameLock&) = delete;

private:
    int m_fd {-1};
};

class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& dir, const std::string& name) : m_path(dir / name) {
        std::filesystem::copy_file("/bin/sleep", m_path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
        std::string arg0 = m_path.string();
        std::string pause = "600";
        char* argv[] = {arg0.data(), pause.data(), nullptr};
        if (posix_spawn(&m_pid, m_path.c_str(), nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("spawn failed");
        // The new image is in place once /proc shows it under its own executable.
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", ec);
            if (!ec && exe == m_path) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~RunningProgram() { stop(); }
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    pid_t pid() const { return m_pid; }

private:
    std::filesystem::path m_path;
    pid_t m_pid {-1};
};

}  // namespace qh::test
