// The embedded asset table and the rule by which the asset scheme answers a request.
//
// The table holds each file of the interface's build as one brotli stream, keyed by its path
// with a leading "/", plus the CSP source expressions of every script file. `serve` turns a
// request path into the answer: it never fails for a path that names no file (the page
// answers instead), it decompresses the record anew on every call and keeps no copy.
// No GTK here: the desktop scheme handler and the dev host both call it. The table is
// immutable once built; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace qh::host {

class AssetTable {
public:
    struct Record {
        std::string_view compressed;
        std::size_t plain_size {0};
    };

    void add(std::string key, std::string_view compressed, std::size_t plain_size);
    void add_script_hash(std::string hash);

    const Record* find(std::string_view key) const;
    std::size_t size() const { return m_records.size(); }
    std::vector<std::string> keys() const;
    // "'sha256-…'" of every ".js"/".mjs" record, sorted.
    const std::vector<std::string>& script_hashes() const { return m_hashes; }

private:
    std::map<std::string, Record, std::less<>> m_records;
    std::vector<std::string> m_hashes;
};

// The table compiled into the program (generated at build time).
const AssetTable& embedded_assets();

// The request rule up to the lookup: the candidate keys in the order they
// are tried. `path` is the request's path, still percent-encoded.
std::vector<std::string> candidate_keys(std::string_view path);

// Percent-decoding; bytes that do not form valid UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The content type of a key by its extension.
std::string_view content_type_for(std::string_view key);

// `policy` with `hashes` appended to its script-src directive.
std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string>& hashes);

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t plain_size_hint);

struct AssetResponse {
    std::string key;            // the record that answered
    std::string content_type;
    std::string body;           // decompressed bytes
    std::optional<std::string> content_security_policy;  // set for ".html" answers
};

// The whole rule. Fails only when the table lacks even "/index.html" or a record is corrupt.
Result<AssetResponse> serve(const AssetTable& table, std::string_view path, std::string_view policy);

}  // namespace qh::host
