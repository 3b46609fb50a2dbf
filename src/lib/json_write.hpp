// A writer of compact JSON text straight into a string, for answers too large to build as a
// tree first. It writes the bytes the JSON library's compact dump writes for the same values:
// members in the order written, strings escaped as the library escapes them (`"`, `\`, the
// short escapes \b \f \n \r \t, other control characters as \u00xx, everything else as is),
// integers in decimal, other numbers in the library's shortest round-trip form (not finite:
// null). Texts must be well-formed UTF-8; the writer does not check them (text columns and
// arguments are checked where they are read). Commas and colons are the writer's business:
// the caller only opens, names, writes and closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qh {

// A member name written in the source: checked while compiling to need no escape (no control
// character, quotation mark or backslash), so the writer copies it as it is.
class PlainName {
public:
    template <std::size_t N>
    consteval PlainName(const char (&name)[N]) : m_text(name, N - 1) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == '"' || name[i] == '\\')
                throw "a member name that needs an escape";
    }
    std::string_view text() const { return m_text; }

private:
    std::string_view m_text;
};

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // The name of the next member; its value follows.
    void key(std::string_view name);
    // The same for a name written in the source.
    void name(PlainName name);

    void string(std::string_view text);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    // A value that already is compact JSON text written by this program and checked.
    void raw(std::string_view json);

    template <typename Value>
    void member(PlainName name, const Value& value) {
        this->name(name);
        write(value);
    }

private:
    void open(char bracket);
    void close(char bracket);
    void separate() {
        if (m_after_value) m_out += ',';
        m_after_value = true;
    }
    void write(std::string_view v) { string(v); }
    void write(const std::string& v) { string(v); }
    void write(const char* v) { string(v); }
    void write(bool v) { boolean(v); }
    void write(double v) { number(v); }
    void write(std::int64_t v) { integer(v); }
    void write(std::uint32_t v) { unsigned_integer(v); }
    void write(std::uint64_t v) { unsigned_integer(v); }
    void write(std::nullptr_t) { null(); }

    std::string& m_out;
    bool m_after_value {false};
};

// `text` as a JSON string (quotes included), escaped as above, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace qh
