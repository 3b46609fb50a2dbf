// Signature checks against files signed by the real minisign tool, with minisign -V as the
// oracle for every verdict.
#include "signing.hpp"

namespace qh {
namespace {

using test::read_file;
using test::SigningKey;
using test::write_file;

class Minisign : public ::testing::Test {
protected:
    // Each test gets its own 200000-byte file with fixed content. The largest product, 199999 *
    // 7919, still fits a 32-bit int, and the bytes repeat every 251 positions.
    Minisign() {
        std::string data;
        for (int i = 0; i < 200000; ++i) data.push_back(static_cast<char>(i * 7919 % 251));
        write_file(file(), data);
    }
    std::filesystem::path file() const { return dir / "release.tar.gz"; }
    // ASSERT_ macros can't be used in a function that returns a value, so a key that fails to
    // parse is reported and replaced by a default one.
    update::MinisignPublicKey key_of(const SigningKey& k) {
        auto key = update::parse_minisign_public_key_base64(k.pub_base64());
        EXPECT_TRUE(key.ok());
        return key.ok() ? key.value() : update::MinisignPublicKey {};
    }
    // Folds parsing and verifying into one text: the parse error, else the verify error, else
    // "ok". A test can thus tell by the message which step refused the input.
    std::string verdict(const std::string& minisig, const SigningKey& k) {
        auto sig = update::parse_minisign_signature(minisig);
        if (!sig) return sig.error().message();
        auto checked = update::verify_minisign_file(file(), *sig, key_of(k));
        return checked ? "ok" : checked.error().message();
    }
    test::TempDir dir {"qh-minisign"};
    SigningKey key;
    SigningKey foreign;
};

TEST_F(Minisign, BothSignatureKindsVerify) {
    // A legacy signature covers the file's bytes and a prehashed one their hash, so `prehashed`
    // must come out as the opposite of `legacy`.
    for (bool legacy : {false, true}) {
        std::string minisig = key.sign(file(), legacy);
        auto sig = update::parse_minisign_signature(minisig);
        ASSERT_TRUE(sig.ok());
        EXPECT_EQ(sig->prehashed, !legacy);
        EXPECT_EQ(sig->trusted_comment, "timestamp:1 file:release");
        EXPECT_TRUE(key.minisign_accepts(file(), minisig));
        EXPECT_EQ(verdict(minisig, key), "ok") << (legacy ? "legacy" : "prehashed");
        // The manifest's form: base64 of the whole .minisig file.
        auto from_base64 = update::parse_minisign_signature_base64(test::base64_of(minisig));
        ASSERT_TRUE(from_base64.ok());
        // This call gets the file's bytes instead of its path, so both ways of verifying are
        // covered.
        EXPECT_TRUE(update::verify_minisign(read_file(file()), *from_base64, key_of(key)).ok());
    }
}

TEST_F(Minisign, TamperedFileIsRefused) {
    for (bool legacy : {false, true}) {
        std::string minisig = key.sign(file(), legacy);
        std::string data = read_file(file());
        // Flips one bit at index 100000; the length stays the same, so only the signature can show
        // the change.
        data[data.size() / 2] ^= 0x01;
        write_file(file(), data);
        EXPECT_FALSE(key.minisign_accepts(file(), minisig));
        EXPECT_EQ(verdict(minisig, key), "Die Signatur der Datei ist ungültig");
        // The same XOR again brings the original byte back, and the second round starts from the
        // untouched file.
        data[data.size() / 2] ^= 0x01;
        write_file(file(), data);
    }
}

TEST_F(Minisign, ForeignKeyIsRefused) {
    std::string minisig = foreign.sign(file());
    EXPECT_FALSE(key.minisign_accepts(file(), minisig));
    // The message names the other key rather than a bad signature, so the key ids are compared
    // before the signature result is reported.
    EXPECT_EQ(verdict(minisig, key), "Die Signatur stammt von einem anderen Schlüssel");

    // A foreign signature that claims our key id still fails on the signature itself.
    auto sig = update::parse_minisign_signature(minisig).value();
    sig.key_id = key_of(key).key_id;
    auto checked = update::verify_minisign_file(file(), sig, key_of(key));
    ASSERT_FALSE(checked.ok());
}

TEST_F(Minisign, AlteredTrustedCommentIsRefused) {
    std::string minisig = key.sign(file(), false, "timestamp:1 file:release");
    std::string altered = minisig;
    // Both texts have 12 characters, so the altered signature file keeps its length and layout.
    // The file's own signature is untouched; only the one over the trusted comment no longer fits.
    altered.replace(altered.find("file:release"), 12, "file:other!!");
    EXPECT_FALSE(key.minisign_accepts(file(), altered));
    EXPECT_EQ(verdict(altered, key), "Die Signatur des vertrauenswürdigen Kommentars ist ungültig");
}

TEST_F(Minisign, MalformedInputs) {
    std::string minisig = key.sign(file());
    EXPECT_FALSE(update::parse_minisign_signature("").ok());
    EXPECT_FALSE(update::parse_minisign_signature(minisig.substr(0, minisig.find("trusted comment"))).ok());
    EXPECT_FALSE(update::parse_minisign_signature_base64("@@@").ok());
    EXPECT_FALSE(update::parse_minisign_public_key_base64("").ok());
    // The base64 and the comment line are in order here, but the key line decodes to only three
    // bytes, far too few for a public key.
    EXPECT_FALSE(update::parse_minisign_public_key_base64(test::base64_of("untrusted comment: x\nAAAA\n")).ok());
    EXPECT_TRUE(update::parse_minisign_public_key(read_file(key.pub())).ok());
    // 152 characters are 38 groups of four, which stand for a .pub file of 112 to 114 bytes.
    EXPECT_EQ(key.pub_base64().size(), 152u);
}

}  // namespace
}  // namespace qh
