/*
 * Parses minisign keys and signatures into fixed-size binary fields and checks bytes in memory or
 * a file on disk against them with libsodium. The parsers look only at layout and sizes; a parsed
 * signature proves nothing until a verify function accepts it. Both verify functions first match
 * the key id and check the global signature, then pass the content or its hash to the same final
 * check. The variants ending in _base64 remove one outer base64 layer and call the plain parser,
 * whose data lines are base64 again.
 */
#include "update/minisign.hpp"

#include <cstring>
#include <fstream>
#include <vector>

#include <sodium.h>

namespace qh::update {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr const char* crypto_unavailable_text = "Kryptobibliothek nicht verfügbar";

AppError sig_error(std::string text) { return AppError::network(std::move(text)); }

bool sodium_ready() {
    // The static initialiser runs once even when threads race for it, and its outcome holds for
    // the rest of the process. sodium_init returns 1 when the library was already set up, so only
    // negative values are failures.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a minisign file, without "\r" endings.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. A final newline adds no empty line:
    // "a\nb\n" gives two lines, the same as "a\nb".
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    if (!sodium_ready()) return sig_error(crypto_unavailable_text);
    // Four characters carry three bytes, and the extra 3 cover an incomplete group. A 56-character
    // key line gets 45 bytes of room for its 42; the surplus is cut off once the real length is
    // known.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                               " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL);
    // Because `end` is passed, libsodium stops at the first foreign character without reporting an
    // error, so trailing rubbish shows only in `end` falling short of the input's end.
    if (rc != 0 || end != text.data() + text.size()) return sig_error("Ungültiges Base64");
    out.resize(length);
    return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    auto lines = lines_of(file_text);
    if (lines.size() < 2 || lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix)
        return sig_error("Öffentlicher Schlüssel ist keine minisign-Schlüsseldatei");
    auto raw = decode_base64(lines[1]);
    // 42 bytes are 2 of algorithm mark, 8 of key id and 32 of key. The exact size must be settled
    // before the fixed-length copies below.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        return sig_error("Öffentlicher Schlüssel ist ungültig");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view base64) {
    auto text = decode_base64(base64);
    if (!text) return sig_error("Öffentlicher Schlüssel ist kein gültiges Base64");
    return parse_minisign_public_key(*text);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
    auto lines = lines_of(file_text);
    // The line count is tested first because lines[2] is read in the same condition. The four
    // lines are untrusted comment, signature, trusted comment and global signature.
    if (lines.size() < 4 || lines[0].substr(0, untrusted_prefix.size()) != untrusted_prefix ||
        lines[2].substr(0, trusted_prefix.size()) != trusted_prefix)
        return sig_error("Signatur ist keine minisign-Signaturdatei");
    auto raw = decode_base64(lines[1]);
    // 74 bytes are 2 of algorithm mark, 8 of key id and 64 of signature.
    if (!raw || raw->size() != 74) return sig_error("Signatur ist ungültig");
    MinisignSignature sig;
    // The two marks differ only in the case of the second letter, so the comparison must stay
    // case-sensitive.
    if (raw->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (raw->compare(0, 2, "Ed") == 0) sig.prehashed = false;
    else return sig_error("Signaturverfahren wird nicht unterstützt");
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // Copied, since the line is a view into text that parse_minisign_signature_base64 drops on
    // return. The comment must not be trimmed or reformatted: its bytes are part of what the
    // global signature covers.
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return sig_error("Globale Signatur ist ungültig");
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

Result<MinisignSignature> parse_minisign_signature_base64(std::string_view base64) {
    auto text = decode_base64(base64);
    if (!text) return sig_error("Signatur ist kein gültiges Base64");
    return parse_minisign_signature(*text);
}

namespace {

VoidResult check_key_and_global(const MinisignSignature& sig, const MinisignPublicKey& key) {
    if (!sodium_ready()) return sig_error(crypto_unavailable_text);
    // Key ids are plain labels and prove nothing; this test gives a wrong key its own message
    // before the signature check.
    if (sig.key_id != key.key_id) return sig_error("Die Signatur stammt von einem anderen Schlüssel");
    // The global signature covers the 64 signature bytes followed directly by the comment, so a
    // 20-character comment makes an 84-byte message. This ties the comment to this one signature.
    std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    signed_comment += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()) != 0)
        return sig_error("Die Signatur des vertrauenswürdigen Kommentars ist ungültig");
    return {};
}

// Does not initialise libsodium itself; callers must have passed check_key_and_global first.
VoidResult check_file_signature(const unsigned char* message, std::size_t length, const MinisignSignature& sig,
                                const MinisignPublicKey& key) {
    if (crypto_sign_verify_detached(sig.signature.data(), message, length, key.key.data()) != 0)
        return sig_error("Die Signatur der Datei ist ungültig");
    return {};
}

}  // namespace

VoidResult verify_minisign(std::string_view data, const MinisignSignature& sig, const MinisignPublicKey& key) {
    QH_TRY(check_key_and_global(sig, key));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (!sig.prehashed) return check_file_signature(bytes, data.size(), sig, key);
    // For the prehashed kind the signed message is this unkeyed 64-byte hash, not the data.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
    return check_file_signature(hash, sizeof hash, sig, key);
}

VoidResult verify_minisign_file(const std::filesystem::path& file, const MinisignSignature& sig,
                                const MinisignPublicKey& key) {
    QH_TRY(check_key_and_global(sig, key));
    std::ifstream in(file, std::ios::binary);
    if (!in) return sig_error("Heruntergeladene Datei nicht lesbar");
    if (!sig.prehashed) {
        // The extra parentheses keep this from being read as a function declaration. The legacy
        // kind signs the content itself, so all of it has to be in memory for the single verify
        // call.
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return sig_error("Heruntergeladene Datei nicht lesbar");
        return check_file_signature(reinterpret_cast<const unsigned char*>(data.data()), data.size(), sig, key);
    }
    crypto_generichash_state state;
    // The output length is mixed into the hash, so it must equal the one given to
    // crypto_generichash_final.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes count. A file of 100000 bytes is hashed as 65536 and then 34464, after which the
        // loop ends.
        auto got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
    }
    // A normal end of file also sets the fail bit, so only bad() tells a read error apart. Without
    // this test a half-read file would be reported as a wrong signature.
    if (in.bad()) return sig_error("Heruntergeladene Datei nicht lesbar");
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    return check_file_signature(hash, sizeof hash, sig, key);
}

}  // namespace qh::update
