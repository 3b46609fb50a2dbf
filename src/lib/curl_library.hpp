// libcurl, opened on first use instead of linked: the program's start does not pay for loading
// it and the libraries it brings (TLS, LDAP, SSH, RTMP), which only the online calls need.
#pragma once

#include <curl/curl.h>

#include "lib/result.hpp"

namespace qh {

// The network error's text when no HTTP client can be had.
inline constexpr const char* curl_unavailable_text = "HTTP-Client nicht verfügbar";

// The library's functions this program calls, under their names without the "curl_" prefix.
struct CurlLibrary {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
};

// The process's libcurl, opened and globally initialised by the first call (thread-safe); a
// network error, the same on every call, when it cannot be opened or lacks a function.
Result<const CurlLibrary*> curl_library();

// Opens the shared library `file_name` as libcurl, without initialising it: the seam of
// curl_library(), for a library that is missing or incomplete.
Result<CurlLibrary> open_curl_library(const char* file_name);

}  // namespace qh
