// Release fixtures made with the real minisign tool: key pairs, signatures of both kinds, and
// minisign's own verdict as the oracle. Keys have no password (-W).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "update/minisign.hpp"

namespace qh::test {

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool shell_ok(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string base64_of(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

class SigningKey {
public:
    SigningKey() {
        EXPECT_TRUE(shell_ok("minisign -G -W -p " + quoted(pub()) + " -s " + quoted(sec())));
    }
    std::filesystem::path pub() const { return m_dir / "key.pub"; }
    std::filesystem::path sec() const { return m_dir / "key.sec"; }
    // The configuration's form: base64 of the .pub file.
    std::string pub_base64() const { return base64_of(read_file(pub())); }

    // Signs `file` into `<file>.minisig` (prehashed, or legacy with -l); gives the .minisig text.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:1 file:release") const {
        auto sig = std::filesystem::path(file.string() + ".minisig");
        std::filesystem::remove(sig);
        EXPECT_TRUE(shell_ok("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(sec()) + " -m " +
                             quoted(file) + " -x " + quoted(sig) + " -t '" + trusted_comment + "'"));
        return read_file(sig);
    }

    // minisign's own verdict on `file` with the signature text `minisig`.
    bool minisign_accepts(const std::filesystem::path& file, const std::string& minisig) const {
        TempDir dir("qh-minisig");
        write_file(dir / "s.minisig", minisig);
        return shell_ok("minisign -V -q -p " + quoted(pub()) + " -m " + quoted(file) + " -x " +
                        quoted(dir / "s.minisig"));
    }

private:
    TempDir m_dir {"qh-key"};
};

}  // namespace qh::test
