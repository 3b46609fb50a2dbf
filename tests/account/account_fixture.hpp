// Shared pieces of the account tests: a host that records events and plays the browser, and an
// application state over a temporary library folder (the fake service and the in-memory
// credential store are in support/fake_service.hpp).
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/http.hpp"
#include "account/session.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "state/app_state.hpp"
#include "support/recording_host.hpp"
#include "support/temp_dir.hpp"
#include "support/log_capture.hpp"
#include "support/fake_service.hpp"
#include "support/scoped_env.hpp"

namespace qh::test {

// The address of the n-th (1-based) "account://sign-in-url" event, waiting for it.
std::string wait_for_sign_in_url(RecordingHost& host, std::size_t n = 1);

// What a browser does with the sign-in address: asks the fake service's page, which sends
// it back to the loopback callback; answers the callback's raw answer.
std::string play_browser(const std::string& sign_in_url);

// One raw request to 127.0.0.1:<port>: sends the parts with a short pause between them and
// answers everything the other side sent until it closed.
std::string raw_exchange(int port, const std::vector<std::string>& parts);

// The query member `name` of an address (undecoded), or "".
std::string query_member(const std::string& url, const std::string& name);

}  // namespace qh::test
