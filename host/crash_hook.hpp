// The crash hook: every fatal error (an exception that reaches std::terminate, on any thread)
// is written to the log as "Absturz: " and its description at level Error, target `app_lib`,
// then handed to the previous handler, which prints it to standard error and aborts.
#pragma once

#include <string>
#include <string_view>

namespace qh::host {

void install_crash_hook();

// Logs "Absturz: <description>" and prints the description to standard error.
void report_crash(std::string_view description);

// The description of the exception being handled ("what()" or a placeholder).
std::string current_exception_description();

}  // namespace qh::host
