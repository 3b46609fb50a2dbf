/*
 * Turns an exception that ends the program into one log record: install_crash_hook puts its
 * handler in front of the one already set, and report_crash does the like for failures the program
 * notices itself.
 */
#include "crash_hook.hpp"

#include <cstdio>
#include <exception>

#include "lib/log.hpp"

namespace qh::host {

namespace {

std::terminate_handler previous_handler = nullptr;

[[noreturn]] void crash_log_panic_hook() {
    std::string description = std::current_exception() ? current_exception_description() : "std::terminate";
    if (log_enabled(LogLevel::Error)) log_error("app_lib", "Absturz: " + description);
    if (previous_handler) previous_handler();
    // A terminate handler must not return, so this also covers a null previous handler.
    std::abort();
}

}  // namespace

std::string current_exception_description() {
    try {
        if (auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unbekannte Ausnahme";
    }
    return "unbekannte Ausnahme";
}

// Call once: a second call would store the hook as its own predecessor.
void install_crash_hook() { previous_handler = std::set_terminate(crash_log_panic_hook); }

void report_crash(std::string_view description) {
    if (log_enabled(LogLevel::Error)) log_error("app_lib", "Absturz: " + std::string(description));
    std::fprintf(stderr, "%.*s\n", static_cast<int>(description.size()), description.data());
    std::fflush(stderr);
}

}  // namespace qh::host
