/*
 * Forks the children, holds them at a blocking read on a shared pipe, and releases them together
 * by closing it. Each child leaves its result in a file named by its index. Its exit status tells
 * the parent whether it succeeded, and the file tells why it did not.
 */
#include "support/at_once.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "support/temp_dir.hpp"

namespace qh::test {

std::vector<std::string> run_at_once(int processes, const std::function<std::string(int index)>& body) {
    TempDir reports("qh-at-once");
    int start[2];
    if (::pipe(start) != 0) return std::vector<std::string>(static_cast<std::size_t>(processes), "no pipe");
    // Text still buffered here would be copied into each child and could be printed twice.
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char byte;
            // No byte is ever sent: read returns 0 once the last write end is closed, so each
            // child has to close its own copy first.
            while (::read(start[0], &byte, 1) > 0) {}
            std::string failure;
            try {
                failure = body(i);
            } catch (const std::exception& e) {
                failure = std::string("exception: ") + e.what();
            }
            write_file(reports / std::to_string(i), failure);
            ::_exit(failure.empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // the start line: every child's read ends now
    std::vector<std::string> outcomes;
    for (std::size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        if (children[i] < 0) {
            outcomes.push_back("fork failed");
            continue;
        }
        ::waitpid(children[i], &status, 0);
        std::string report = read_file(reports / std::to_string(i));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) outcomes.emplace_back();
        else if (!report.empty()) outcomes.push_back(report);
        else outcomes.push_back("ended with status " + std::to_string(status));
    }
    return outcomes;
}

}  // namespace qh::test
