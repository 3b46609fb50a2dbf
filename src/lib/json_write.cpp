/*
 * Appends compact JSON to the caller's string, with one flag, m_after_value, deciding where commas
 * go. Values, names and opening brackets first call separate(), which writes a comma if a value
 * came before and then sets the flag. Names and opening brackets clear it again, so whatever
 * follows them gets no comma. The caller keeps the calls in a valid order: brackets paired, and
 * each member name followed by one value.
 */
#include "lib/json_write.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace qh {

namespace {

// 0: copied as is; otherwise the letter of a short escape, or 'u' for \u00xx.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table {};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Whether one of the eight bytes is below 0x20, a quotation mark or a backslash.
constexpr bool needs_escape(std::uint64_t word) {
    // A zero byte ends with its high bit set. A borrow may also flag a byte above a real hit,
    // which does no harm because only zero or non-zero is asked.
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // 0x1F - 0x20 borrows and sets the high bit, while `~word` masks out bytes from 0x80 up, so
    // UTF-8 sequences stay on the fast path.
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (below_space | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\'))) != 0;
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // The longest 64-bit values take 20 characters, such as -9223372036854775808, so the
    // conversion cannot run out of room.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    constexpr const char* hex = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // `run` marks the start of the bytes not yet copied; they go out in one piece at the next
    // escape or at the end.
    const char* run = text.data();
    const char* const end = run + text.size();
    const char* p = run;
    while (p != end) {
        // Eight bytes at a time while none of them needs an escape.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (!needs_escape(word)) {
                p += 8;
                continue;
            }
        }
        // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
        const char escape = escapes[static_cast<unsigned char>(*p)];
        if (!escape) {
            ++p;
            continue;
        }
        out.append(run, p);
        if (escape == 'u') {
            const auto c = static_cast<unsigned char>(*p);
            const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(code, sizeof code);
        } else {
            out += '\\';
            out += escape;
        }
        run = ++p;
    }
    out.append(run, end);
    out += '"';
}

void JsonWriter::open(char bracket) {
    separate();
    m_out += bracket;
    m_after_value = false;
}

// No separate() here, as a comma before the bracket would be invalid. Setting the flag gives the
// next sibling its comma, even after an empty container.
void JsonWriter::close(char bracket) {
    m_out += bracket;
    m_after_value = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    append_json_string(m_out, name);
    m_out += ':';
    m_after_value = false;
}

void JsonWriter::name(PlainName name) {
    separate();
    const std::string_view text = name.text();
    m_out += '"';
    m_out += text;
    m_out += "\":";
    m_after_value = false;
}

void JsonWriter::string(std::string_view text) {
    separate();
    append_json_string(m_out, text);
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    append_integer(m_out, value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    separate();
    append_integer(m_out, value);
}

void JsonWriter::number(double value) {
    separate();
    if (!std::isfinite(value)) {
        m_out += "null";
        return;
    }
    // The library's own conversion, so that the digits match its dump exactly.
    std::array<char, 64> buffer;
    char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    m_out.append(buffer.data(), end);
}

void JsonWriter::boolean(bool value) {
    separate();
    m_out += value ? "true" : "false";
}

void JsonWriter::null() {
    separate();
    m_out += "null";
}

void JsonWriter::raw(std::string_view json) {
    separate();
    m_out += json;
}

}  // namespace qh
