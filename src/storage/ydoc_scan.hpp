// One pass over a stored Yjs update (the first encoding, as the file keeps it) that finds what
// the sync compares without building a document: the state vector as Yjs works it out from the
// update, the update's deletions alone (an update without structs, byte for byte its delete
// set), and the runs of exactly 64 lower-case hexadecimal bytes in it (the image ids it refers
// to). No content is interpreted beyond the lengths Yjs counts: a string's length is its UTF-16
// code units. Bytes it cannot read, or that Yjs would read otherwise (a string that is not valid
// UTF-8), answer nullopt: the caller then loads the bytes. Pure, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qh::storage {

struct YUpdateHead {
    // (client, clock) in the order the update lists its clients.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> vector;
    // 0 (no structs), then the update's delete set as it stands.
    std::vector<std::uint8_t> deletions;
    // Each run once, in the order first found.
    std::vector<std::string> image_ids;
};

std::optional<YUpdateHead> scan_y_update(std::span<const std::uint8_t> update);

}  // namespace qh::storage
