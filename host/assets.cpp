/*
 * Answers asset requests from a table of brotli streams. serve turns the path into candidate keys,
 * takes the first that has a record, decompresses it and picks the content type from the key that
 * matched, not from the path asked for. HTML answers also carry the policy with the table's script
 * hashes added. The table stores views of the compressed bytes, so those must outlive it. Lookups
 * take no lock, so the table must be filled before threads share it.
 */
#include "assets.hpp"
#include "lib/ascii.hpp"
#include "lib/utf8.hpp"

#include <brotli/decode.h>

namespace qh::host {

void AssetTable::add(std::string key, std::string_view compressed, std::size_t plain_size) {
    // A second add with the same key replaces the record.
    m_records[std::move(key)] = Record {compressed, plain_size};
}

// Keeps the order of the calls; nothing here sorts or drops duplicates.
void AssetTable::add_script_hash(std::string hash) { m_hashes.push_back(std::move(hash)); }

const AssetTable::Record* AssetTable::find(std::string_view key) const {
    auto it = m_records.find(key);
    return it == m_records.end() ? nullptr : &it->second;
}

std::vector<std::string> AssetTable::keys() const {
    std::vector<std::string> out;
    out.reserve(m_records.size());
    for (const auto& [key, record] : m_records) out.push_back(key);
    return out;
}

namespace {

// Joins the non-empty segments with one slash before each: docs//a/ becomes /docs/a, and an empty
// text becomes /. Segments such as .. stay as text, since the lookup compares whole keys.
std::string normalise_key(std::string_view candidate) {
    std::string key;
    std::size_t start = 0;
    while (start <= candidate.size()) {
        std::size_t end = candidate.find('/', start);
        if (end == std::string_view::npos) end = candidate.size();
        if (end > start) {
            key += '/';
            key.append(candidate.substr(start, end - start));
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    // Escapes must be decoded before the UTF-8 repair, because one character can span several:
    // %C3%A4 is a single ä.
    return utf8_lossy(percent_decode(text));
}

std::vector<std::string> candidate_keys(std::string_view path) {
    // One trailing slash goes first, so /docs/ tries /docs, /docs.html, /docs/index.html and then
    // /index.html. Both / and an empty path become index.html.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    std::string candidate;
    if (decoded.empty()) candidate = "index.html";
    else candidate = decoded.front() == '/' ? decoded.substr(1) : decoded;
    return {normalise_key(candidate), normalise_key(candidate + ".html"), normalise_key(candidate + "/index.html"),
            "/index.html"};
}

std::string_view content_type_for(std::string_view key) {
    struct Kind { std::string_view ext, type; };
    static constexpr Kind kinds[] = {
        {".html", "text/html"},      {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},        {".woff2", "font/woff2"},   {".woff", "font/woff"},
        {".png", "image/png"},       {".txt", "text/plain"},     {".json", "application/json"},
        {".svg", "image/svg+xml"},   {".ico", "image/x-icon"},   {".wasm", "application/wasm"},
        {".map", "application/json"},
    };
    // Each extension includes its dot, so .js matches neither .mjs nor .json and the order of the
    // entries does not matter. Case counts.
    for (const auto& k : kinds)
        if (ends_with(key, k.ext)) return k.type;
    return "application/octet-stream";
}

std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string>& hashes) {
    std::string out;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = policy.find("; ", start);
        if (end == std::string_view::npos) end = policy.size();
        std::string_view directive = policy.substr(start, end - start);
        if (!out.empty()) out += "; ";
        out += directive;
        // The trailing space keeps script-src-elem from matching. Without a script-src directive
        // the hashes are not written at all.
        if (directive == "script-src" || directive.starts_with("script-src "))
            for (const auto& h : hashes) {
                out += ' ';
                out += h;
            }
        start = end + 2;
    }
    return out;
}

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t plain_size_hint) {
    // The hint is tried first as the exact size, which needs one pass and no regrowing; a hint of
    // 0 goes straight to streaming.
    std::string out(plain_size_hint, '\0');
    std::size_t size = plain_size_hint;
    if (plain_size_hint > 0 &&
        BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &size,
                                reinterpret_cast<uint8_t*>(out.data())) == BROTLI_DECODER_RESULT_SUCCESS &&
        size == plain_size_hint)
        return out;
    // Unknown or wrong size: stream it.
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return AppError::internal("Brotli: kein Speicher");
    out.clear();
    const auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
    std::size_t avail_in = compressed.size();
    BrotliDecoderResult result;
    // Each round yields up to 64 KiB. Truncated input ends the loop with NEEDS_MORE_INPUT, which
    // then counts as a corrupt record.
    do {
        uint8_t buffer[65536];
        uint8_t* next_out = buffer;
        std::size_t avail_out = sizeof buffer;
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - avail_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return AppError::internal("Brotli: beschädigter Eintrag");
    return out;
}

Result<AssetResponse> serve(const AssetTable& table, std::string_view path, std::string_view policy) {
    for (const std::string& key : candidate_keys(path)) {
        const AssetTable::Record* record = table.find(key);
        if (!record) continue;
        AssetResponse response;
        response.key = key;
        response.content_type = std::string(content_type_for(key));
        response.body = QH_TRY(brotli_decompress(record->compressed, record->plain_size));
        if (ends_with(key, ".html"))
            response.content_security_policy = policy_with_script_hashes(policy, table.script_hashes());
        return response;
    }
    // Reached only when the table lacks /index.html, the last candidate for every path.
    return AppError::not_found("Eintrag /index.html fehlt in der eingebetteten Tabelle");
}

}  // namespace qh::host
