// The product's built-in identity: product name, bundle identifier and the extension of
// project files (without the dot), parsed once per process from the embedded branding.json.
// `load_branding` is safe from any thread; the first caller parses, all callers get the same
// read-only record for the life of the process. A faulty built-in text is a faulty build: it
// is fatal (BrandingError, an exception meant to reach the crash hook), every time it is asked.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace qh::branding {

struct Branding {
    std::string product_name;       // "productName"
    std::string identifier;         // "identifier"
    std::string project_extension;  // "projectFileExtension"
};

// The embedded branding.json, byte for byte.
extern const std::string_view branding_json;

inline constexpr const char* branding_invalid = "branding.json ist ungültig";

class BrandingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One JSON object with the three keys, each a string; other keys are skipped; a key given
// twice, a missing key, a value that is not a string or anything but white space after the
// object is refused with InvalidInput "branding.json ist ungültig: " + the parser's description.
Result<Branding> parse_branding(std::string_view text);

// A record parsed once from `text` on first use; a failed parse is not retried.
class BrandingRecord {
public:
    explicit BrandingRecord(std::string_view text) : m_text(text) {}
    const Branding& get();
    int parse_count() const { return m_parses.load(); }

private:
    std::string_view m_text;
    std::once_flag m_once;
    std::optional<Branding> m_value;
    std::string m_error;
    std::atomic<int> m_parses {0};
};

const Branding& load_branding();

}  // namespace qh::branding
