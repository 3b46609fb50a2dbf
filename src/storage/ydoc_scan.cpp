/*
 * Walks the binary form of a Yjs update and extracts its state vector, its delete set and the
 * image ids in it. YUpdateReader moves one position through the bytes, and scan_y_update follows
 * the layout with it: sections of structs per client, then the deletions. Each struct's length
 * advances the clock and goes to YVectorRuns, which turns the runs into the vector. A read that
 * fails throws ScanUnreadable, which scan_y_update catches and answers with nullopt, so no partial
 * result gets out. The image ids come from a separate sweep over the raw bytes.
 */
#include "storage/ydoc_scan.hpp"

#include <algorithm>

namespace qh::storage {
namespace {

constexpr std::uint64_t y_largest_number = (1ull << 53) - 1;  // what a JavaScript number holds exactly
constexpr std::uint8_t y_skip_info = 10;
constexpr std::size_t y_image_id_length = 64;

// Carries no detail, because the caller only learns that the scan gave up.
struct ScanUnreadable {};

class YUpdateReader {
public:
    // The reader borrows the bytes; they must outlive it.
    explicit YUpdateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t pos() const { return pos_; }

    std::uint8_t byte() {
        if (pos_ >= bytes_.size()) throw ScanUnreadable {};
        return bytes_[pos_++];
    }

    // lib0's variable-length unsigned integer: seven bits a byte, the lowest first.
    std::uint64_t var_uint() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            // Eight bytes carry 56 bits, enough for the 53 allowed, so a ninth byte is refused and
            // the shift stays far below 64. Example: 0xac 0x02 reads as 44 + (2 << 7) = 300.
            if (shift > 49) throw ScanUnreadable {};
            std::uint8_t next = byte();
            value |= static_cast<std::uint64_t>(next & 0x7f) << shift;
            if (value > y_largest_number) throw ScanUnreadable {};
            if (next < 0x80) return value;
        }
    }

    // The first byte also holds the sign, but the top bit means "more follows" in every byte,
    // which is all that skipping needs.
    void var_int() {
        while (byte() & 0x80) {
        }
    }

    void skip(std::uint64_t length) {
        // Compares with what is left rather than adding to pos_, which could overflow for a huge
        // length. pos_ never exceeds the size, so the subtraction cannot wrap.
        if (length > bytes_.size() - pos_) throw ScanUnreadable {};
        pos_ += static_cast<std::size_t>(length);
    }

    // Skips a string and answers its length in UTF-16 code units; only the UTF-8 the page's
    // decoder takes as it is counts.
    std::uint64_t string() {
        // The stored length counts bytes, the answer UTF-16 units: "é" is two bytes and one unit.
        std::uint64_t length = var_uint();
        if (length > bytes_.size() - pos_) throw ScanUnreadable {};
        const std::size_t end = pos_ + static_cast<std::size_t>(length);
        std::uint64_t units = 0;
        std::size_t at = pos_;
        while (at < end) {
            const std::uint8_t lead = bytes_[at];
            if (lead < 0x80) {
                at += 1;
                units += 1;
                continue;
            }
            std::size_t follow = 0;
            // Bounds for the first following byte only. The narrowed ones shut out overlong forms
            // (after 0xe0 and 0xf0), surrogates (after 0xed) and code points above U+10FFFF (after
            // 0xf4).
            std::uint8_t low = 0x80, high = 0xbf;
            if (lead >= 0xc2 && lead <= 0xdf) {
                follow = 1;
            } else if (lead >= 0xe0 && lead <= 0xef) {
                follow = 2;
                if (lead == 0xe0) low = 0xa0;
                else if (lead == 0xed) high = 0x9f;
            } else if (lead >= 0xf0 && lead <= 0xf4) {
                follow = 3;
                if (lead == 0xf0) low = 0x90;
                else if (lead == 0xf4) high = 0x8f;
            } else {
                throw ScanUnreadable {};
            }
            // at + follow is the character's last byte; it must lie inside this string, not merely
            // inside the update.
            if (at + follow >= end) throw ScanUnreadable {};
            if (bytes_[at + 1] < low || bytes_[at + 1] > high) throw ScanUnreadable {};
            for (std::size_t next = 2; next <= follow; ++next) {
                if (bytes_[at + next] < 0x80 || bytes_[at + next] > 0xbf) throw ScanUnreadable {};
            }
            at += follow + 1;
            // A four-byte character lies above U+FFFF and takes a surrogate pair, hence two units.
            // Counting it as one would shift every later clock of the client.
            units += follow == 3 ? 2 : 1;
        }
        pos_ = end;
        return units;
    }

    // One value of lib0's `writeAny` encoding.
    void any(int depth = 0) {
        // Values nest through recursion, so the depth is capped to keep hostile or broken nesting
        // from exhausting the stack.
        if (depth > 1000) throw ScanUnreadable {};
        switch (byte()) {
        case 127:  // undefined
        case 126:  // null
        case 121:  // false
        case 120:  // true
            return;
        case 125:
            return var_int();
        case 124:
            return skip(4);
        case 123:
        case 122:
            return skip(8);
        case 119:
            string();
            return;
        case 118: {
            std::uint64_t entries = var_uint();
            // A false, huge count cannot run on: each entry consumes at least two bytes, and the
            // reader throws at the end of the data.
            for (std::uint64_t i = 0; i < entries; ++i) {
                string();
                any(depth + 1);
            }
            return;
        }
        case 117: {
            std::uint64_t values = var_uint();
            for (std::uint64_t i = 0; i < values; ++i) any(depth + 1);
            return;
        }
        case 116:
            return skip(var_uint());
        default:
            throw ScanUnreadable {};
        }
    }

    // Skips an item's content and answers the item's length.
    std::uint64_t content(std::uint8_t ref) {
        // The length is the number of clock ticks the item takes: one per value or UTF-16 unit for
        // lists and text, one in total for an embed, a format mark, a type, binary data or a
        // subdocument.
        switch (ref) {
        case 1:  // deleted
            return var_uint();
        case 2: {  // JSON: one string per value
            std::uint64_t values = var_uint();
            for (std::uint64_t i = 0; i < values; ++i) string();
            return values;
        }
        case 3:  // binary
            skip(var_uint());
            return 1;
        case 4:
            return string();
        case 5:  // embed
            string();
            return 1;
        case 6:  // format: key and value
            string();
            string();
            return 1;
        case 7: {
            std::uint64_t type = var_uint();
            if (type > 6) throw ScanUnreadable {};
            // An XML element and a hook carry their name.
            if (type == 3 || type == 5) string();
            return 1;
        }
        case 8: {
            std::uint64_t values = var_uint();
            for (std::uint64_t i = 0; i < values; ++i) any();
            return values;
        }
        case 9:  // a subdocument: its id and options
            string();
            any();
            return 1;
        default:
            throw ScanUnreadable {};
        }
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// The state vector as Yjs works it out from the stream of structs: per run of one client, the
// clock after the structs that follow one another from 0, up to the first skip.
class YVectorRuns {
public:
    // Expects a client's structs in clock order. With lengths 5 and 3 from clock 0 the run reaches
    // 8; a skip at 8 then freezes it there, whatever follows. A run that starts at clock 3 stays
    // at 0 and is not listed.
    void add(std::uint64_t client, std::uint64_t clock, std::uint64_t length, bool skip) {
        if (first_ || client != client_) {
            close();
            // The first struct counts from where it starts, even a skip, as in Yjs.
            stop_ = clock != 0;
            clock_ = 0;
            client_ = client;
            first_ = false;
        }
        if (skip) stop_ = true;
        if (!stop_) clock_ = clock + length;
    }

    // add() closes a run only when another client begins, so the last run needs this call from
    // outside.
    void close() {
        if (first_ || clock_ == 0) return;
        auto known = std::find_if(vector.begin(), vector.end(), [&](const auto& entry) { return entry.first == client_; });
        // A client that returns in a later run keeps its place in the list and takes the newer
        // clock.
        if (known == vector.end()) vector.emplace_back(client_, clock_);
        else known->second = clock_;
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> vector;

private:
    bool first_ = true;
    bool stop_ = false;
    std::uint64_t client_ = 0;
    std::uint64_t clock_ = 0;
};

bool is_lower_hex(std::uint8_t byte) { return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f'); }

std::vector<std::string> hex_runs_in(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> ids;
    std::size_t run = 0;
    // Goes one step past the end so that a run reaching the last byte is closed too.
    for (std::size_t at = 0; at <= bytes.size(); ++at) {
        if (at < bytes.size() && is_lower_hex(bytes[at])) {
            ++run;
            continue;
        }
        // `at` is now the byte after the run, so the id starts 64 before it. A run of 65 yields
        // nothing, not its first or last 64.
        if (run == y_image_id_length) {
            std::string id(reinterpret_cast<const char*>(bytes.data() + at - y_image_id_length), y_image_id_length);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
        }
        run = 0;
    }
    return ids;
}

}  // namespace

std::optional<YUpdateHead> scan_y_update(std::span<const std::uint8_t> update) {
    try {
        YUpdateReader reader(update);
        YVectorRuns runs;
        const std::uint64_t sections = reader.var_uint();
        for (std::uint64_t section = 0; section < sections; ++section) {
            const std::uint64_t count = reader.var_uint();
            const std::uint64_t client = reader.var_uint();
            // Only the section's first clock is stored; each struct's own clock is the sum of the
            // lengths before it.
            std::uint64_t clock = reader.var_uint();
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint8_t info = reader.byte();
                std::uint64_t length = 0;
                // The whole byte is compared, before the flags are masked off. A 10 with flags set
                // goes on to content(), which refuses it.
                if (info == y_skip_info) {
                    length = reader.var_uint();
                    runs.add(client, clock, length, true);
                    clock += length;
                    continue;
                }
                const std::uint8_t ref = info & 31;
                // A garbage-collected struct: nothing but its length, no origins and no parent.
                if (ref == 0) {
                    length = reader.var_uint();
                } else {
                    if (info & 0x80) {  // origin
                        reader.var_uint();
                        reader.var_uint();
                    }
                    if (info & 0x40) {  // right origin
                        reader.var_uint();
                        reader.var_uint();
                    }
                    // The parent is written only when both origins are absent. Reading it in other
                    // cases would put the reader out of step for the rest of the update.
                    if ((info & 0xc0) == 0) {  // the parent: a root type's name or an item's id
                        if (reader.var_uint() == 1) {
                            reader.string();
                        } else {
                            reader.var_uint();
                            reader.var_uint();
                        }
                        // The flag may be set on an item with an origin as well, but the key is
                        // stored only beside the parent.
                        if (info & 0x20) reader.string();  // the key in a map
                    }
                    length = reader.content(ref);
                }
                runs.add(client, clock, length, false);
                clock += length;
                if (clock > y_largest_number) return std::nullopt;
            }
        }
        runs.close();

        // The deletions are walked merely to find their end; the bytes between the two positions
        // are then copied unchanged.
        const std::size_t deletions_start = reader.pos();
        const std::uint64_t clients = reader.var_uint();
        for (std::uint64_t i = 0; i < clients; ++i) {
            reader.var_uint();
            const std::uint64_t ranges = reader.var_uint();
            for (std::uint64_t range = 0; range < ranges; ++range) {
                reader.var_uint();
                reader.var_uint();
            }
        }
        YUpdateHead head;
        head.vector = std::move(runs.vector);
        head.deletions.reserve(1 + reader.pos() - deletions_start);
        // Stands for zero sections, so the result reads as an update itself. The empty update 0, 0
        // gives an empty vector and the deletions 0, 0.
        head.deletions.push_back(0);
        head.deletions.insert(head.deletions.end(), update.begin() + static_cast<std::ptrdiff_t>(deletions_start),
                              update.begin() + static_cast<std::ptrdiff_t>(reader.pos()));
        head.image_ids = hex_runs_in(update);
        return head;
    } catch (const ScanUnreadable&) {
        return std::nullopt;
    }
}

}  // namespace qh::storage
