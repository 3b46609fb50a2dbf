// Runs several real processes at the same moment: each is a fork of the test that waits at a
// common start line (a pipe the parent closes once all are forked) and then runs `body` with
// its number. A process reports a failure by returning a text, which the parent gets back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qh::test {

// One entry per process, in order: empty when `body` succeeded, else its text (or how the
// process ended when it did not return).
std::vector<std::string> run_at_once(int processes, const std::function<std::string(int index)>& body);

}  // namespace qh::test
