// Log capture of the state tests: the shared one.
#pragma once

#include "support/log_capture.hpp"
