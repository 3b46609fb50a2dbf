// The benchmarks' own pages: an asset table entry from plain text, compressed the way the
// build embeds the interface.
#pragma once

#include <string>

#include <brotli/encode.h>

namespace qh::bench {

inline std::string brotli_compress(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const uint8_t*>(plain.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

}  // namespace qh::bench
