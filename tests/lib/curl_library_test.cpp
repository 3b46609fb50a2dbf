/*
 * Checks that libcurl is loaded at run time, on first use, and that a failed load becomes an
 * ordinary network error. curl_library() hands out one shared table of functions, while
 * open_curl_library() tries a given file name, which lets the failures be provoked.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "lib/curl_library.hpp"

using namespace qh;

// The back end does not link libcurl: it is in the process only once an online call needs it,
// and then it works and stays the same library.
TEST(CurlLibrary, IsOpenedOnFirstUseAndWorks) {
    // RTLD_NOLOAD only asks whether the library is already loaded. The check holds only if nothing
    // earlier in this process has loaded libcurl.
    EXPECT_EQ(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD), nullptr) << "libcurl is in the process before its first use";

    Result<const CurlLibrary*> lib = curl_library();
    ASSERT_TRUE(lib) << lib.error().message();
    EXPECT_NE(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD), nullptr);
    Result<const CurlLibrary*> again = curl_library();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *lib);

    const CurlLibrary& curl = **lib;
    CURLU* url = curl.url();
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(curl.url_set(url, CURLUPART_URL, "https://example.invalid:8443/a?b", 0), CURLUE_OK);
    char* host = nullptr;
    ASSERT_EQ(curl.url_get(url, CURLUPART_HOST, &host, 0), CURLUE_OK);
    EXPECT_STREQ(host, "example.invalid");
    // The host string was allocated by libcurl, so it goes back through the library's own free
    // function.
    curl.free(host);
    curl.url_cleanup(url);
    EXPECT_STREQ(curl.easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
}

TEST(CurlLibrary, AMissingOrForeignLibraryIsANetworkError) {
    struct Case {
        const char* file;
        const char* names;
    };
    // The first file does not exist, so the message names the file. The second is a real library
    // without curl's functions, so the message names the missing symbol.
    for (const Case& c : {Case {"libcurl-not-here.so.4", "libcurl-not-here.so.4"}, Case {"libz.so.1", "curl_global_init"}}) {
        Result<CurlLibrary> opened = open_curl_library(c.file);
        ASSERT_FALSE(opened) << c.file;
        EXPECT_EQ(opened.error().kind(), ErrorKind::Network) << c.file;
        EXPECT_NE(opened.error().message().find("HTTP-Client nicht verfügbar"), std::string::npos) << opened.error().message();
        EXPECT_NE(opened.error().message().find(c.names), std::string::npos) << opened.error().message();
    }
}
