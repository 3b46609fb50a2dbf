// Minisign signatures (Ed25519): public keys and signature files as the minisign tool writes
// them. Both signature kinds are accepted: "ED" signs the BLAKE2b-512 hash of the file, the
// legacy "Ed" signs the file itself. A signature verifies only when its key id is the key's,
// the file signature holds and the global signature over signature + trusted comment holds.
// Failures carry a German description in an AppError of kind Network. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace qh::update {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> key {};
};

struct MinisignSignature {
    bool prehashed {true};
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature {};
};

// The text of a ".pub" file (comment line + key line).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// Standard base64 of a ".pub" file, as the configuration holds it.
Result<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view base64);

// The text of a ".minisig" file.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);
// Standard base64 of a ".minisig" file, as the release manifest holds it.
Result<MinisignSignature> parse_minisign_signature_base64(std::string_view base64);

VoidResult verify_minisign(std::string_view data, const MinisignSignature& sig, const MinisignPublicKey& key);
// Reads the file in pieces for the prehashed kind, whole for the legacy kind.
VoidResult verify_minisign_file(const std::filesystem::path& file, const MinisignSignature& sig,
                                const MinisignPublicKey& key);

// Standard base64 (padding required); white space around or between lines is ignored.
Result<std::string> decode_base64(std::string_view text);

}  // namespace qh::update
