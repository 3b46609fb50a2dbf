// Observations for end-to-end tests: when QUILLHAVEN_TEST_REPORT names a file, the host
// appends one line per observed event ("<ms since epoch> <kind> <detail>"). Without the
// variable nothing is written. Product behaviour never depends on it. Safe from any thread.
//
// QUILLHAVEN_TEST_SCRIPT names a file whose text the desktop host runs once in the page (see
// desktop.cpp); these helpers only say whether it is set and read it.
#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace qh::host {

bool test_report_enabled();
void test_report(std::string_view kind, std::string_view detail = {});

bool test_script_enabled();
// The text of the file QUILLHAVEN_TEST_SCRIPT names; an error when it cannot be read or is empty.
Result<std::string> read_test_script();

}  // namespace qh::host
