// The web context: the app's own scheme served from the embedded assets under the content
// policy, the website data folders and the preferred languages.
#include <algorithm>

#include "config.hpp"
#include "gtk_host.hpp"
#include "paths.hpp"
#include "test_report.hpp"

namespace qh::host {

namespace {

// WebKit calls this for requests of the app scheme. It reads the asset table and the policy
// through g_host, which must be set before a page loads. A null path counts as empty and is
// answered with the index page.
void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    Result<AssetResponse> answer = serve(*g_host->assets, path ? path : "", g_host->policy);
    if (!answer) {
        // A missing index page and a corrupt record both reach WebKit as NOT_FOUND; only the
        // message tells them apart. The request does not take over the GError, hence the free.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().message().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    test_report("asset", answer->key + " " + answer->content_type + (answer->content_security_policy ? " csp" : ""));
    // The response is read after this function returns, so the body moves to the heap. The GBytes
    // uses its memory without a copy and deletes the string with the last reference.
    auto* body = new std::string(std::move(answer->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", app_origin().c_str());
    // The response takes over the headers, so they get no unref below. The other objects are held
    // by their users, and only the local references are dropped.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Turns GLib's locale names into language tags, best first. For de_DE.UTF-8 GLib lists
// de_DE.UTF-8, de_DE, de.UTF-8, de and C, which leaves de-DE and de.
std::vector<std::string> preferred_languages() {
    std::vector<std::string> out;
    for (const char* const* name = g_get_language_names(); name && *name; ++name) {
        std::string n(*name);
        if (n == "C" || n == "POSIX" || n.find('.') != std::string::npos || n.find('@') != std::string::npos) continue;
        for (char& c : n)
            if (c == '_') c = '-';
        // Two locales can share a base: en_GB and en_US both bring en. The first mention keeps its
        // rank.
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

}  // namespace

WebKitWebContext* make_web_context() {
    // A directory that cannot be determined becomes an empty path, then a null property, and
    // WebKit uses its default location.
    std::string data = (local_data_dir().ok() ? local_data_dir().value() / "webview" : fs::path()).string();
    std::string cache = (cache_dir().ok() ? cache_dir().value() / "webview" : fs::path()).string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.empty() ? nullptr : data.c_str(), "base-cache-directory",
        cache.empty() ? nullptr : cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    std::string scheme(asset_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_asset_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    std::vector<std::string> languages = preferred_languages();
    if (!languages.empty()) {
        std::vector<const char*> list;
        // The array borrows its strings from languages, which must live until the call below, and
        // has to end in null.
        for (const auto& l : languages) list.push_back(l.c_str());
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, list.data());
    }
    return context;
}

}  // namespace qh::host
