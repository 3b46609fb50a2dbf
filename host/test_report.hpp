// Observations for end-to-end tests: when QUILLHAVEN_TEST_REPORT names a file, the host
// appends one line per observed event ("<ms since epoch> <kind> <detail>"). Without the
// variable nothing is written. Product behaviour never depends on it. Safe from any thread.
#pragma once

#include <string_view>

namespace qh::host {

bool test_report_enabled();
void test_report(std::string_view kind, std::string_view detail = {});

}  // namespace qh::host
