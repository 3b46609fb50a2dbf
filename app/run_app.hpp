// The program's entry: starts the desktop host with the back end wired in and exits the
// process with the event loop's exit code (101 for a failed start, 0 for a second launch).
#pragma once

namespace qh {

[[noreturn]] void run_app();

}  // namespace qh
