/*
 * Checks that a text is one complete JSON value without building a tree. The scan moves a single
 * position forward and keeps open containers on an explicit stack instead of recursing, so deep
 * nesting does not use up the call stack. run alternates between value_start, which reads up to
 * the end of a scalar or empty container, and a loop that handles the commas and closing brackets
 * after it. The first violation ends the whole check, so the helpers need not restore the position
 * when they fail.
 */
#include "lib/json_check.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "lib/ascii.hpp"
#include "lib/utf8.hpp"

namespace qh {

namespace {

class Checker {
public:
    Checker(std::string_view text, std::size_t max_depth) : m_text(text), m_max_depth(max_depth) {}

    // For [1,{"a":2}] value_start pushes the array and reads 1, the comma leads to a second call
    // that pushes the object and reads 2, then "}" and "]" empty the stack and the position must
    // be at the end.
    bool run() {
        // Each open container: true for an object. After a value inside one, a comma or its
        // closing bracket follows.
        std::vector<bool> open;
        skip_space();
        for (;;) {
            if (!value_start(open)) return false;
            // After a complete value: close containers or go on with the next member.
            for (;;) {
                skip_space();
                if (open.empty()) return m_pos == m_text.size();
                if (at_end()) return false;
                char c = m_text[m_pos++];
                if (c == ',') {
                    // An array goes straight to the next value and an object needs a key first. A
                    // trailing comma fails either way: [1,] finds no value at "]", and {"a":1,}
                    // finds no key at "}".
                    skip_space();
                    if (open.back() && !member_key()) return false;
                    break;
                }
                if (c != (open.back() ? '}' : ']')) return false;
                open.pop_back();
            }
        }
    }

private:
    bool at_end() const { return m_pos >= m_text.size(); }

    void skip_space() {
        while (!at_end()) {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++m_pos;
        }
    }

    // One value; an opened container that is empty counts as complete, otherwise it is pushed
    // and its first value is read in the same call.
    bool value_start(std::vector<bool>& open) {
        for (;;) {
            if (at_end()) return false;
            char c = m_text[m_pos];
            if (c == '{' || c == '[') {
                // Tested before the empty case, so empty containers count too: with a limit of 1,
                // [] passes and [[]] is refused.
                if (open.size() + 1 > m_max_depth) return false;
                ++m_pos;
                skip_space();
                char close = c == '{' ? '}' : ']';
                if (!at_end() && m_text[m_pos] == close) {
                    ++m_pos;
                    return true;
                }
                open.push_back(c == '{');
                if (c == '{' && !member_key()) return false;
                continue;
            }
            if (c == '"') return string();
            if (c == '-' || is_ascii_digit(c)) return number();
            return literal("true") || literal("false") || literal("null");
        }
    }

    // `"key"` and its colon, with white space after the colon skipped.
    bool member_key() {
        if (at_end() || m_text[m_pos] != '"' || !string()) return false;
        skip_space();
        if (at_end() || m_text[m_pos] != ':') return false;
        ++m_pos;
        skip_space();
        return true;
    }

    bool literal(std::string_view word) {
        // A mismatch leaves the position alone, which lets value_start try the words in turn. In
        // "truex" the word matches and run then refuses the "x".
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    bool digits() {
        std::size_t start = m_pos;
        while (!at_end() && is_ascii_digit(m_text[m_pos])) ++m_pos;
        return m_pos > start;
    }

    bool number() {
        const std::size_t start = m_pos;
        if (!number_grammar()) return false;
        // The parser refuses a number whose value overflows a double; only a fraction, an
        // exponent or a very long integer can.
        std::string_view token = m_text.substr(start, m_pos - start);
        // A plain integer of fewer than 300 characters stays below 1e300, well within a double's
        // range of about 1.8e308, so the conversion is skipped.
        if (token.size() < 300 && token.find_first_of(".eE") == std::string_view::npos) return true;
        double value = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        return ec == std::errc {} && end == token.data() + token.size() && std::isfinite(value);
    }

    bool number_grammar() {
        if (m_text[m_pos] == '-') ++m_pos;
        if (at_end()) return false;
        // A leading zero ends the integer part: in "01" the number is 0, and run refuses the 1
        // that follows.
        if (m_text[m_pos] == '0') ++m_pos;
        else if (!digits()) return false;
        if (!at_end() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits()) return false;
        }
        if (!at_end() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (!at_end() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
            if (!digits()) return false;
        }
        return true;
    }

    // Four hex digits after "\u".
    bool hex4(char32_t& unit) {
        if (m_text.size() - m_pos < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int v = hex_value(m_text[m_pos++]);
            if (v < 0) return false;
            unit = unit * 16 + static_cast<char32_t>(v);
        }
        return true;
    }

    // Expects the position on the opening quote and leaves it just past the closing one.
    bool string() {
        ++m_pos;  // the opening quote
        for (;;) {
            // Plain ASCII runs are the common case.
            while (!at_end()) {
                // Unsigned, because bytes from 0x80 up would be negative in a signed char and pass
                // for control characters.
                auto b = static_cast<unsigned char>(m_text[m_pos]);
                if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
                ++m_pos;
            }
            if (at_end()) return false;
            auto b = static_cast<unsigned char>(m_text[m_pos]);
            if (b == '"') {
                ++m_pos;
                return true;
            }
            if (b < 0x20) return false;
            if (b >= 0x80) {
                char32_t cp = 0;
                std::size_t len = utf8_char_at(m_text, m_pos, cp);
                if (len == 0) return false;
                m_pos += len;
                continue;
            }
            // A backslash.
            if (++m_pos >= m_text.size()) return false;
            char e = m_text[m_pos++];
            if (e == 'u') {
                char32_t unit = 0;
                if (!hex4(unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (m_text.size() - m_pos < 2 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') return false;
                    m_pos += 2;
                    if (!hex4(unit) || unit < 0xDC00 || unit > 0xDFFF) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_max_depth;
    // Must not pass the end of the text, since hex4 subtracts it from the size without a check for
    // wrap-around.
    std::size_t m_pos {0};
};

}  // namespace

// Each call needs a new Checker, as run starts from the position the object holds.
bool is_well_formed_json(std::string_view text, std::size_t max_depth) { return Checker(text, max_depth).run(); }

}  // namespace qh
