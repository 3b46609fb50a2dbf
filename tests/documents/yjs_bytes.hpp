// The Yjs byte fixtures made by testing/yjs-fixtures (real updates of the yjs package).
#pragma once

#include <string>
#include <vector>

namespace qh::test {

// A file of testing/yjs-fixtures/data as bytes; fails the test when it is missing.
std::string yjs_fixture(const std::string& name);
// The 1,000 one-character typing updates of "typing-1000.bin".
std::vector<std::string> yjs_typing_updates();

}  // namespace qh::test
