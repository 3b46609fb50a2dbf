/*
 * Keeps one secret per library folder in the Secret Service through libsecret's blocking calls.
 * `load_session`, `store_session_token` and `delete_session` each derive the entry from the
 * environment anew, fetch the process's store and pass the entry to it. The shared state is the
 * installed store pointer, guarded by `store_mutex` and filled on first use. Errors from libsecret
 * become application errors in `take_gerror`, which also frees them.
 */
#include "account/session.hpp"

#include <cstdlib>
#include <mutex>

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sodium.h>

#include "lib/utf8.hpp"

namespace qh::account {
namespace {

const SecretSchema* session_schema() {
    // Static because `session_schema` hands out its address. The null name ends the attribute
    // list. With SECRET_SCHEMA_NONE the schema name takes part in matching, so changing that name
    // would leave entries stored earlier unfound.
    static const SecretSchema schema = {
        secret_schema_name,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Takes ownership of `error`, which must not be null. The message is copied before the free
// because it lives inside the GError.
AppError take_gerror(GError* error) {
    std::string description = error->message ? error->message : "unbekannter Fehler";
    g_error_free(error);
    return credential_store_error(description);
}

class SecretServiceStore final : public CredentialStore {
public:
    Result<std::optional<std::string>> read(const SessionEntry& entry) override {
        GError* error = nullptr;
        // The attributes go in as name and value pairs closed by a null pointer; the names and
        // their string type must agree with `session_schema`, since the compiler can't check
        // variadic arguments.
        gchar* secret = secret_password_lookup_sync(session_schema(), nullptr, &error, "service",
                                                    entry.service.c_str(), "account", entry.user.c_str(), nullptr);
        if (error) {
            if (secret) secret_password_free(secret);
            return take_gerror(error);
        }
        // No secret and no error means the entry doesn't exist, which is a success with an empty
        // optional and so stays distinct from a store failure.
        if (!secret) return std::optional<std::string>();
        std::string value(secret);
        secret_password_free(secret);
        return std::optional<std::string>(std::move(value));
    }

    VoidResult write(const SessionEntry& entry, const std::string& secret) override {
        GError* error = nullptr;
        // The label is what keyring programs display, for example
        // "account-session.net.quillhaven.desktop"; lookup and removal go by the two attributes
        // instead.
        std::string label = entry.user + "." + entry.service;
        gboolean stored = secret_password_store_sync(session_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     secret.c_str(), nullptr, &error, "service",
                                                     entry.service.c_str(), "account", entry.user.c_str(), nullptr);
        if (error) return take_gerror(error);
        // Catches a FALSE that came without a GError, so a token that wasn't stored is not
        // reported as stored.
        if (!stored) return credential_store_error("Der Eintrag wurde nicht gespeichert.");
        return {};
    }

    VoidResult remove(const SessionEntry& entry) override {
        GError* error = nullptr;
        secret_password_clear_sync(session_schema(), nullptr, &error, "service", entry.service.c_str(), "account",
                                   entry.user.c_str(), nullptr);
        if (error) return take_gerror(error);
        return {};  // FALSE without an error: there was nothing to remove
    }
};

// Guards the pointer below, not the calls made on the store itself.
std::mutex store_mutex;
std::shared_ptr<CredentialStore> installed_store;

}  // namespace

void prepare_credential_store() {
    // Each class is initialised with the types its properties and signals name; the references
    // are kept, the classes live as long as the process anyway.
    const GType classes[] = {
        G_TYPE_DBUS_CONNECTION,    G_TYPE_DBUS_PROXY,    G_TYPE_DBUS_MESSAGE,      G_TYPE_DBUS_METHOD_INVOCATION,
        G_TYPE_DBUS_AUTH_OBSERVER, G_TYPE_SOCKET_CLIENT, G_TYPE_SOCKET_CONNECTION, G_TYPE_SOCKET,
        G_TYPE_CREDENTIALS,        G_TYPE_TASK,          G_TYPE_CANCELLABLE,       SECRET_TYPE_SERVICE,
        SECRET_TYPE_COLLECTION,    SECRET_TYPE_ITEM,     SECRET_TYPE_PROMPT,
    };
    for (GType type : classes) g_type_class_ref(type);
    // Connecting initialises the transport's private classes (authentication, streams, the
    // connection's worker); the connection stays for the process, and the store's first call
    // on a worker uses it.
    GError* error = nullptr;
    if (!g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) g_clear_error(&error);
}

AppError credential_store_error(std::string_view description) {
    return AppError::internal(std::string(credential_store_error_prefix) + std::string(description));
}

std::shared_ptr<CredentialStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

// Returns its own shared reference, so a caller in the middle of a call keeps its store alive even
// if `set_credential_store` replaces it meanwhile.
std::shared_ptr<CredentialStore> credential_store() {
    std::lock_guard lock(store_mutex);
    if (!installed_store) installed_store = make_secret_service_store();
    return installed_store;
}

void set_credential_store(std::shared_ptr<CredentialStore> store) {
    std::lock_guard lock(store_mutex);
    installed_store = std::move(store);
}

// The text is hashed as given, with no path normalisation: "/a" and "/a/" name the same folder but
// yield two different entries.
SessionEntry session_entry_for(const char* library_dir_variable) {
    std::string service(session_service_base);
    if (library_dir_variable != nullptr && library_dir_variable[0] != '\0') {
        std::string text = utf8_lossy(library_dir_variable);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        // 6 digest bytes make 12 hex digits, and `sodium_bin2hex` also writes a closing NUL, hence
        // 13.
        char hex[13];
        sodium_bin2hex(hex, sizeof hex, digest, 6);
        service += ".";
        service += hex;
    }
    return {service, std::string(session_user_name)};
}

SessionEntry session_entry() { return session_entry_for(std::getenv("SCREENPLAY_LIBRARY_DIR")); }

Result<std::optional<std::string>> load_session() { return credential_store()->read(session_entry()); }

VoidResult store_session_token(const std::string& token) { return credential_store()->write(session_entry(), token); }

VoidResult delete_session() { return credential_store()->remove(session_entry()); }

}  // namespace qh::account
