/*
 * Loads libcurl at run time and resolves its functions into a table of pointers. open_curl_library
 * gives back either a complete table or a network error, while curl_library calls it once,
 * initialises the library and hands each caller a pointer to the same stored table.
 */
#include "lib/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace qh {

namespace {

template <typename Function>
bool bind(void* handle, const char* name, Function*& slot) {
    // The cast is unchecked, so the slot's declared signature must match the real function.
    slot = reinterpret_cast<Function*>(dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

Result<CurlLibrary> open_curl_library(const char* file_name) {
    void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return AppError::network(std::string(curl_unavailable_text) + ": " + (why ? why : file_name));
    }
    CurlLibrary lib {};
    const char* missing = nullptr;
    auto need = [&](const char* name, auto*& slot) {
        // Only the first missing name is kept; later lookups are skipped and their slots stay
        // null.
        if (!missing && !bind(handle, name, slot)) missing = name;
    };
    need("curl_global_init", lib.global_init);
    need("curl_easy_init", lib.easy_init);
    need("curl_easy_setopt", lib.easy_setopt);
    need("curl_easy_perform", lib.easy_perform);
    need("curl_easy_getinfo", lib.easy_getinfo);
    need("curl_easy_cleanup", lib.easy_cleanup);
    need("curl_easy_strerror", lib.easy_strerror);
    need("curl_slist_append", lib.slist_append);
    need("curl_slist_free_all", lib.slist_free_all);
    need("curl_url", lib.url);
    need("curl_url_set", lib.url_set);
    need("curl_url_get", lib.url_get);
    need("curl_url_cleanup", lib.url_cleanup);
    need("curl_free", lib.free);
    if (missing) {
        dlclose(handle);
        return AppError::network(std::string(curl_unavailable_text) + ": " + file_name + " hat kein " + missing);
    }
    // The handle stays open for the life of the process.
    return lib;
}

Result<const CurlLibrary*> curl_library() {
    // A local static is initialised once while concurrent first callers wait. A failure is stored
    // too, so a later call does not try again.
    static const Result<CurlLibrary> opened = []() -> Result<CurlLibrary> {
        CurlLibrary lib = QH_TRY(open_curl_library("libcurl.so.4"));
        if (lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return AppError::network(std::string(curl_unavailable_text) + ": libcurl ließ sich nicht starten");
        return lib;
    }();
    if (!opened) return opened.error();
    return &opened.value();
}

}  // namespace qh
