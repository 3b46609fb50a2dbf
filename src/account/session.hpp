// The session token in the user's credential store: one entry per library folder, read,
// stored and deleted here and nowhere else. The token is never logged, never written to a
// file and never answered to the user interface; there is no file fallback.
//
// The store is reached through `CredentialStore`; the program uses the Secret Service
// (libsecret) store, tests may install an in-memory one with `set_credential_store`.
// Every failure is Internal "Anmeldeinformationsspeicher: " + the store's description; a
// missing entry is not a failure. Called from blocking workers; no lock of the application
// guards the store (the Secret Service orders concurrent calls itself). A process that runs a
// GLib toolkit on its main thread calls `prepare_credential_store` there first, before any
// worker can reach the store.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace qh::account {

inline constexpr std::string_view credential_store_error_prefix = "Anmeldeinformationsspeicher: ";
inline constexpr std::string_view session_service_base = "net.quillhaven.desktop";
inline constexpr std::string_view session_user_name = "account-session";

// In the Secret Service the entry is the item whose attributes are
// {"service": service, "account": user} under the schema `secret_schema_name`.
inline constexpr const char* secret_schema_name = "net.quillhaven.desktop.Session";

struct SessionEntry {
    std::string service;  // "net.quillhaven.desktop" or "net.quillhaven.desktop.<12 hex digits>"
    std::string user;     // "account-session"
    bool operator==(const SessionEntry&) const = default;
};

AppError credential_store_error(std::string_view description);

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret, nullopt when the entry does not exist.
    virtual Result<std::optional<std::string>> read(const SessionEntry& entry) = 0;
    // Creates the entry or replaces its secret.
    virtual VoidResult write(const SessionEntry& entry, const std::string& secret) = 0;
    // Removes the entry; a missing entry counts as removed.
    virtual VoidResult remove(const SessionEntry& entry) = 0;
};

// Readies the Secret Service client for use from any thread: the classes of its objects and of
// GIO's D-Bus and socket types are initialised, and the session bus's shared connection is made
// (a missing bus is no failure here; the first call reports it). Main thread only, once, before
// any other thread starts: GLib's type system deadlocks when a worker initialises a class that
// asks for a type the main thread is registering at that moment (as the toolkit does for
// GDBusConnection while it builds the window), and the registration waits for the worker's
// class lock in turn.
void prepare_credential_store();

// The Secret Service store of the user's session bus (the default collection).
std::shared_ptr<CredentialStore> make_secret_service_store();

// The process's store: the Secret Service store unless another was installed.
std::shared_ptr<CredentialStore> credential_store();
// Installs `store` for the whole process; an empty pointer restores the Secret Service store.
void set_credential_store(std::shared_ptr<CredentialStore> store);

// The entry of the library folder named by SCREENPLAY_LIBRARY_DIR: unset or empty gives the
// default service name, any other value the default name + "." + the first 6 bytes of the
// SHA-256 of the value's text (lossy UTF-8) as 12 lower-case hex digits.
SessionEntry session_entry();
SessionEntry session_entry_for(const char* library_dir_variable);

Result<std::optional<std::string>> load_session();
VoidResult store_session_token(const std::string& token);
VoidResult delete_session();

}  // namespace qh::account
