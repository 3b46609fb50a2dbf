// The asset request rule, the policy header and the embedded table's invariants.
#include <regex>
#include <set>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "assets.hpp"
#include "config.hpp"

namespace qh::host {
namespace {

// Brotli uses `size` both ways: on entry it is the room in `out`, on return the number of bytes
// written. The string is therefore made large enough first and cut afterwards; without the cut,
// padding zeros would follow the stream.
std::string compress(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// Fills a small table the way the embedded one is laid out: compressed bytes under a key, with the
// plain size beside them. The file names are picked so that each step of the fallback has
// something to find.
class RequestRule : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [key, body] : files) {
            stored.push_back(compress(body));
            // The third argument is the size before compression, which decompression is checked
            // against.
            table.add(key, stored.back(), body.size());
        }
        table.add_script_hash("'sha256-AAA='");
        table.add_script_hash("'sha256-BBB='");
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/index.html", "<!DOCTYPE html><p>page</p>"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/assets/style-x.css", "body{}"},
        {"/docs.html", "<p>docs</p>"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/fonts/a b.woff2", "wOF2"},
        {"/icons/icon-192.png", "\x89PNG"},
    };
    // A deque, because push_back leaves references to its earlier elements valid. With a vector,
    // growth would move the strings and break any view of them held during setup.
    std::deque<std::string> stored;
    AssetTable table;
};

TEST_F(RequestRule, AnswersByTheFallbackOrder) {
    struct Case { const char* path; const char* key; };
    // Each path is tried as it is, then with ".html", then with "/index.html", and last as the
    // page itself. "/docs" stops at the second step and "/guide" at the third, while
    // "/project/4f0e/screenplay" misses all three and gets the page, so the page's own routes
    // survive a reload.
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index", "/index.html"},                 // ".html" fallback
        {"/index.html", "/index.html"},
        {"/Index.html", "/index.html"},            // case-sensitive: only the last fallback finds it
        {"/assets/", "/index.html"},               // trailing "/" dropped, then nothing named "assets"
        {"/project/4f0e/screenplay", "/index.html"},
        {"/assets/index-abc.js", "/assets/index-abc.js"},
        {"/assets/index-abc.js/", "/assets/index-abc.js"},  // one trailing "/" is dropped
        {"/docs", "/docs.html"},
        {"/guide", "/guide/index.html"},           // "/index.html" fallback
        {"/guide/", "/guide/index.html"},
        {"/fonts/a%20b.woff2", "/fonts/a b.woff2"},  // percent-decoded
        {"//assets//index-abc.js", "/assets/index-abc.js"},  // segments joined with one "/"
        {"/assets/missing.js", "/index.html"},     // a wrong name gets the page, never an error
    };
    for (const auto& c : cases) {
        auto answer = serve(table, c.path, content_security_policy());
        ASSERT_TRUE(answer.ok()) << c.path;
        EXPECT_EQ(answer->key, c.key) << c.path;
    }
}

TEST_F(RequestRule, CandidatesKeepTheirOrderAndDecodeLossily) {
    EXPECT_EQ(candidate_keys("/a"), (std::vector<std::string> {"/a", "/a.html", "/a/index.html", "/index.html"}));
    // %FF is no UTF-8: it becomes U+FFFD before the lookup.
    EXPECT_EQ(candidate_keys("/x%FFy")[0], "/x\xEF\xBF\xBDy");
    // C3 A4 is one valid character. "%zz" and "%4" are not a percent sign with two hex digits, so
    // they stay as written.
    EXPECT_EQ(percent_decode_lossy("%C3%A4%zz%4"), "\xC3\xA4%zz%4");
    EXPECT_EQ(percent_decode_lossy("%C3"), "\xEF\xBF\xBD");        // cut sequence
    // After ED only 80 to 9F may follow, so A0 already breaks the sequence and each of the three
    // bytes is replaced on its own.
    EXPECT_EQ(percent_decode_lossy("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST_F(RequestRule, HtmlAnswersCarryThePolicyWithScriptHashes) {
    auto page = serve(table, "/", content_security_policy());
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->body, "<!DOCTYPE html><p>page</p>");
    EXPECT_EQ(page->content_type, "text/html");
    ASSERT_TRUE(page->content_security_policy);
    // The hashes belong inside script-src, behind 'self'. The search text includes both
    // neighbouring directives' separators, so hashes placed elsewhere would not match.
    EXPECT_NE(page->content_security_policy->find("; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src"),
              std::string::npos)
        << *page->content_security_policy;

    auto script = serve(table, "/assets/index-abc.js", content_security_policy());
    ASSERT_TRUE(script.ok());
    // Only HTML answers carry the policy; for a script the field stays empty.
    EXPECT_FALSE(script->content_security_policy);
    EXPECT_EQ(script->content_type, "text/javascript");
    EXPECT_EQ(script->body, "console.log(1)");
}

// An extension without an entry falls back to the general binary type.
TEST(AssetTypes, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a.html", "text/html"}, {"/a.js", "text/javascript"}, {"/w.mjs", "text/javascript"},
        {"/a.css", "text/css"},   {"/f.woff2", "font/woff2"},   {"/f.woff", "font/woff"},
        {"/i.png", "image/png"},  {"/l.txt", "text/plain"},     {"/x.bin", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(Policy, TenDirectivesInOrder) {
    std::string policy = content_security_policy();
    EXPECT_EQ(policy.back(), '\'');  // no trailing semicolon
    std::vector<std::string> names;
    // A name counts only at the start or after "; ", so words inside a directive's value are not
    // collected. Group 1 leaves the separator out.
    std::regex directive("(?:^|; )([a-z-]+)");
    for (auto it = std::sregex_iterator(policy.begin(), policy.end(), directive); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    EXPECT_EQ(names, (std::vector<std::string> {"default-src", "script-src", "style-src", "font-src", "img-src",
                                                "connect-src", "object-src", "base-uri", "form-action",
                                                "frame-ancestors"}));
    EXPECT_NE(policy.find("connect-src ipc: http://ipc.localhost wss://"), std::string::npos);
    // The two local addresses must close connect-src, directly before object-src.
    EXPECT_NE(policy.find(" ws://127.0.0.1:8787 ws://127.0.0.1:8788; object-src 'none'"), std::string::npos);
}

TEST(EmbeddedTable, RecordsDecompressAndHashesMatchTheScripts) {
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, so anything from 0 up is fine.
    ASSERT_GE(sodium_init(), 0);
    const AssetTable& table = embedded_assets();
    ASSERT_NE(table.find("/index.html"), nullptr);
    // The set sorts the hashes and merges those of identical scripts, so the table's list must be
    // sorted and free of duplicates too.
    std::set<std::string> expected;
    for (const std::string& key : table.keys()) {
        const auto* record = table.find(key);
        auto plain = brotli_decompress(record->compressed, record->plain_size);
        ASSERT_TRUE(plain.ok()) << key;
        EXPECT_EQ(plain->size(), record->plain_size) << key;
        if (key.ends_with(".js") || key.ends_with(".mjs")) {
            unsigned char digest[crypto_hash_sha256_BYTES];
            // Hashed after decompression, because the browser compares the policy's hash with the
            // script text it runs, not with the stored bytes.
            crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain->data()), plain->size());
            // 32 digest bytes make 44 characters plus the closing zero, so 64 is enough.
            char b64[64];
            sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
            expected.insert("'sha256-" + std::string(b64) + "'");
        }
    }
    std::vector<std::string> sorted(expected.begin(), expected.end());
    EXPECT_EQ(table.script_hashes(), sorted);
}

TEST(EmbeddedTable, EveryPathThePageNamesIsARecord) {
    const AssetTable& table = embedded_assets();
    auto page = serve(table, "/", content_security_policy());
    ASSERT_TRUE(page.ok());
    // Takes only quoted src and href values that begin with "/"; group 1 is the path without the
    // quotes.
    std::regex reference("(?:src|href)=\"(/[^\"]+)\"");
    int found = 0;
    for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), reference); it != std::sregex_iterator();
         ++it) {
        ++found;
        // Looks the path up in the table directly. Going through serve() would prove nothing,
        // since it answers a wrong name with the page.
        EXPECT_NE(table.find((*it)[1].str()), nullptr) << (*it)[1];
    }
    // Without this the test would also pass on a page in which the pattern finds nothing.
    EXPECT_GT(found, 0);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "the page holds no inline script";
}

}  // namespace
}  // namespace qh::host
