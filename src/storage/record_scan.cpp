/*
 * Two fixed-shape readers built on one forward cursor. Each scan function alternates between
 * matching the literal text up to the next value and reading that value, so key order and the
 * absence of whitespace are checked by the literals themselves. The first mismatch ends the scan
 * with none. The result is filled only after the closing brace has proved to be the last byte, so
 * no partly read record gets out.
 */
#include "storage/record_scan.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "lib/ascii.hpp"
#include "lib/utf8.hpp"

namespace qh::storage {

namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    // Moves the cursor only on a match, which lets text_or_null try `null` first and then a quote
    // at the same place. The cursor never passes the end of the text, so substr cannot throw; at
    // the end it yields an empty view, which matches no non-empty literal.
    bool literal(std::string_view expected) {
        if (m_text.substr(m_at, expected.size()) != expected) return false;
        m_at += expected.size();
        return true;
    }

    // A JSON integer from 0 to 4294967295 with nothing of a fraction or exponent after it.
    std::optional<std::uint32_t> count() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && is_ascii_digit(m_text[m_at])) ++m_at;
        const std::size_t digits = m_at - start;
        // Ten digits are enough for 4294967295 and keep the sum below far inside 64 bits, so the
        // range check sees the true value. "0" passes, while "007" is refused because JSON allows
        // no leading zeros.
        if (digits == 0 || digits > 10 || (digits > 1 && m_text[start] == '0')) return std::nullopt;
        if (m_at < m_text.size() && (m_text[m_at] == '.' || m_text[m_at] == 'e' || m_text[m_at] == 'E'))
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = start; i < m_at; ++i) value = value * 10 + static_cast<std::uint64_t>(m_text[i] - '0');
        if (value > 4294967295u) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

    // A non-negative JSON number that reads as a finite double. A sign is left to the general
    // reader ("-0" reads there as an integer zero, not as minus zero).
    std::optional<double> number() {
        const std::size_t start = m_at;
        // The JSON grammar is checked by hand because from_chars is laxer and would take "1." or
        // "inf". For "12.50e+1" the steps consume 12, 50 and 1, and the conversion then gives 125.
        auto digits = [&] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && is_ascii_digit(m_text[m_at])) ++m_at;
            return m_at - from;
        };
        const std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && m_text[start] == '0')) return std::nullopt;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (digits() == 0) return std::nullopt;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
            if (digits() == 0) return std::nullopt;
        }
        double value = 0.0;
        auto [end, error] = std::from_chars(m_text.data() + start, m_text.data() + m_at, value);
        // A well-formed number can still be out of range: "1e999" ends here with none.
        if (error != std::errc() || end != m_text.data() + m_at || !std::isfinite(value)) return std::nullopt;
        return value;
    }

    // null, or a string whose bytes stand for themselves (no escape, no control character)
    // and are well-formed UTF-8. The outer none means the text is not in the shape.
    std::optional<std::optional<std::string>> text_or_null() {
        if (literal("null")) return std::optional<std::string>();
        if (!literal("\"")) return std::nullopt;
        const std::size_t start = m_at;
        // With backslashes refused, the first quote met is always the closing one.
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            const auto byte = static_cast<unsigned char>(m_text[m_at]);
            if (byte == '\\' || byte < 0x20) return std::nullopt;
            ++m_at;
        }
        if (m_at == m_text.size()) return std::nullopt;
        std::string_view body = m_text.substr(start, m_at - start);
        ++m_at;
        if (!is_valid_utf8(body)) return std::nullopt;
        return std::optional<std::string>(std::string(body));
    }

    bool at_end() const { return m_at == m_text.size(); }

private:
    // A view into the caller's text, which must outlive the scanner; strings handed out are
    // copies.
    std::string_view m_text;
    std::size_t m_at {0};
};

}  // namespace

std::optional<DocumentSummary> scan_document_summary(std::string_view text) {
    Scanner in(text);
    DocumentSummary s;
    if (!in.literal("{\"sceneCount\":")) return std::nullopt;
    auto scenes = in.count();
    if (!scenes || !in.literal(",\"wordCount\":")) return std::nullopt;
    auto words = in.count();
    if (!words || !in.literal(",\"pageEstimate\":")) return std::nullopt;
    auto pages = in.number();
    if (!pages || !in.literal(",\"characterCount\":")) return std::nullopt;
    auto characters = in.count();
    if (!characters || !in.literal("}") || !in.at_end()) return std::nullopt;
    s.scene_count = *scenes;
    s.word_count = *words;
    s.page_estimate = *pages;
    s.character_count = *characters;
    return s;
}

std::optional<ProjectStats> scan_project_stats(std::string_view text) {
    Scanner in(text);
    ProjectStats s;
    if (!in.literal("{\"documentCount\":")) return std::nullopt;
    auto documents = in.count();
    if (!documents || !in.literal(",\"sceneCount\":")) return std::nullopt;
    auto scenes = in.count();
    if (!scenes || !in.literal(",\"wordCount\":")) return std::nullopt;
    auto words = in.count();
    if (!words || !in.literal(",\"pageEstimate\":")) return std::nullopt;
    auto pages = in.number();
    if (!pages || !in.literal(",\"lastEditedDocumentId\":")) return std::nullopt;
    auto id = in.text_or_null();
    // Tests only the outer optional: a JSON null passes and is stored as none, whereas "" is
    // stored as a present, empty string.
    if (!id || !in.literal(",\"lastEditedDocumentTitle\":")) return std::nullopt;
    auto title = in.text_or_null();
    if (!title || !in.literal("}") || !in.at_end()) return std::nullopt;
    s.document_count = *documents;
    s.scene_count = *scenes;
    s.word_count = *words;
    s.page_estimate = sanitize_page_estimate(*pages);
    s.last_edited_document_id = std::move(*id);
    s.last_edited_document_title = std::move(*title);
    return s;
}

}  // namespace qh::storage
