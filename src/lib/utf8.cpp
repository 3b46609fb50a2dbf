/*
 * Decodes, checks, repairs, trims and encodes UTF-8 held in byte strings. utf8_char_at is the
 * strict decoder underneath: validation, repair and trimming step through the text by the length
 * it returns and take 0 to mean an ill-formed sequence. utf8_prefix and utf8_length look at byte
 * patterns alone, so on ill-formed text their counts need not match what the decoder accepts.
 */
#include "lib/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qh {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many bytes at `pos` form the longest prefix of some well-formed sequence (at least 1).
std::size_t ill_formed_length(std::string_view s, std::size_t pos) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    // Continuation bytes, C0, C1 and F5 to FF start no well-formed sequence, so each counts as one
    // bad byte.
    std::size_t need = (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3 : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 0;
    if (need == 0) return 1;
    std::size_t len = 1;
    for (std::size_t i = 1; i < need && pos + i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        unsigned char lo = 0x80, hi = 0xBF;
        // Four lead bytes narrow the range of the second byte: E0 and F0 to exclude overlong
        // forms, ED to exclude surrogates, F4 to stay within U+10FFFF. So E2 82 before 41 gives 2,
        // one replacement for both bytes, while ED A0 gives 1.
        if (i == 1) {
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        if (b < lo || b > hi) break;
        ++len;
    }
    return len;
}

}  // namespace

// Returns the length of the character at `pos`, or 0 with `out` untouched when it is ill-formed or
// cut off by the end. `pos` must lie inside `s`. For E2 82 AC the value grows from 0x2 to 0x82 to
// 0x20AC, and the length is 3.
std::size_t utf8_char_at(std::string_view s, std::size_t pos, char32_t& out) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos + len > s.size()) return 0;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest value that needs each length, indexed by that length. C0 80 decodes to 0, which
    // is below 0x80, so this overlong form is refused.
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII runs eight bytes at a time.
        while (text.size() - pos >= 8) {
            std::uint64_t word;
            // memcpy reads the word without needing `text` to be aligned; the mask then tests all
            // eight high bits at once.
            std::memcpy(&word, text.data() + pos, 8);
            if (word & 0x8080808080808080ull) break;
            pos += 8;
        }
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
        if (pos == text.size()) break;
        char32_t cp = 0;
        std::size_t len = utf8_char_at(text, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

namespace {

// `bytes` with each maximal ill-formed subpart replaced by `stand_in`.
std::string replace_ill_formed(std::string_view bytes, std::string_view stand_in) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t cp = 0;
        std::size_t len = utf8_char_at(bytes, pos, cp);
        if (len > 0) {
            out.append(bytes.substr(pos, len));
            pos += len;
        } else {
            out.append(stand_in);
            // At least 1, so the loop moves on even when the decoder returned 0.
            pos += ill_formed_length(bytes, pos);
        }
    }
    return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) { return replace_ill_formed(bytes, replacement); }

// With nothing put in their place, ill-formed bytes vanish, including a character cut off at the
// end.
std::string utf8_whole_characters(std::string_view bytes) { return replace_ill_formed(bytes, {}); }

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        std::size_t len = utf8_char_at(text, begin, c);
        if (len == 0 || !is_unicode_white_space(c)) break;
        begin += len;
    }
    // `end` moves past each character that is not white space, so inner spaces stay and trailing
    // ones fall away: " a b " ends with begin 1 and end 4. Ill-formed bytes count as text. If all
    // is white space, `end` stays at `begin` and the view is empty.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        char32_t c = 0;
        std::size_t len = utf8_char_at(text, i, c);
        bool space = len != 0 && is_unicode_white_space(c);
        i += len == 0 ? 1 : len;
        if (!space) end = i;
    }
    return text.substr(begin, end - begin);
}

// Encodes `c` as given, so the caller must pass a valid code point and no surrogate. U+20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < count) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte that cannot lead a sequence counts as one character, which keeps the loop moving.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i += len;
        ++chars;
    }
    // A sequence cut off at the end of the text can carry `i` past its size.
    return std::string(text.substr(0, std::min(i, text.size())));
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so E2 82 AC adds one.
std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace qh
