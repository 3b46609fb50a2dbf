/*
 * Parses strict semantic versions and orders them. parse_semver cuts the text into core,
 * pre-release and build, then checks each dot-separated piece. The comparisons return a negative,
 * zero or positive number and are built in layers: identifiers, runs of identifiers, precedence,
 * total order. is_update_required applies the total order to a manifest's minimum version.
 */
#include "update/semver.hpp"

#include <nlohmann/json.hpp>

#include "lib/ascii.hpp"

namespace qh::update {

namespace {

bool is_digits(std::string_view s) {
    // Empty text is not a number; parse_number relies on this to refuse "1..2".
    if (s.empty()) return false;
    for (char c : s)
        if (!is_ascii_digit(c)) return false;
    return true;
}

bool is_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_ascii_alnum(c) && c != '-') return false;
    }
    return true;
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
    // "0" passes, "01" does not.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. With value
        // 1844674407370955161 a final digit 5 gives exactly UINT64_MAX and passes; with 6 the
        // limit drops to 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t dot = s.find('.');
        // Empty pieces are kept so that callers can refuse them: "1.2." gives "1", "2" and "", and
        // empty text gives one empty piece.
        out.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

template <typename T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Digit strings by value (of any length), then by spelling so that "01" and "1" differ.
int compare_numeric(std::string_view a, std::string_view b) {
    // For text of zeros only the search returns npos, which substr would answer with an exception;
    // the cap turns "00" into an empty string instead.
    std::string_view sa = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string_view sb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, the longer string is the larger number, so "10" beats "9". At equal
    // length text order is numeric order.
    if (int c = three_way(sa.size(), sb.size())) return c;
    if (int c = sa.compare(sb)) return c < 0 ? -1 : 1;
    return three_way(a, b);
}

int compare_identifier(std::string_view a, std::string_view b) {
    bool na = is_digits(a), nb = is_digits(b);
    if (na && nb) return compare_numeric(a, b);
    if (na) return -1;
    if (nb) return 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_runs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (int c = compare_identifier(a[i], b[i])) return c;
    return three_way(a.size(), b.size());
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    std::string_view build, pre;
    bool has_build = false, has_pre = false;
    // The "+" must be split off before looking for "-", because build identifiers may contain
    // dashes. "1.0.0-rc-1+b-2" gives build "b-2" and pre-release "rc-1".
    if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }
    auto numbers = split_dots(core);
    if (numbers.size() != 3) return std::nullopt;
    auto major = parse_number(numbers[0]);
    auto minor = parse_number(numbers[1]);
    auto patch = parse_number(numbers[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (has_pre) {
        for (std::string_view id : split_dots(pre)) {
            if (!is_identifier(id)) return std::nullopt;
            // Only pre-release numbers are barred from leading zeros. "1.0.0+01" parses, which is
            // why compare_numeric needs its spelling step.
            if (is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            v.pre.emplace_back(id);
        }
    }
    if (has_build) {
        for (std::string_view id : split_dots(build)) {
            if (!is_identifier(id)) return std::nullopt;
            v.build.emplace_back(id);
        }
    }
    return v;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
    if (int c = three_way(a.major, b.major)) return c;
    if (int c = three_way(a.minor, b.minor)) return c;
    if (int c = three_way(a.patch, b.patch)) return c;
    // Must come before compare_runs, which ranks the shorter run lower and would put "1.0.0" below
    // "1.0.0-rc".
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    return compare_runs(a.pre, b.pre);
}

int compare_total(const SemVer& a, const SemVer& b) {
    if (int c = compare_precedence(a, b)) return c;
    return compare_runs(a.build, b.build);
}

bool is_update_required(const nlohmann::json& manifest, std::string_view current_version) {
    if (!manifest.is_object()) return false;
    auto it = manifest.find("minimumVersion");
    if (it == manifest.end() || !it->is_string()) return false;
    // No leading "v" is removed here, so a minimum of "v2.0.0" does not parse and the answer is
    // false.
    auto minimum = parse_semver(it->get_ref<const std::string&>());
    auto current = parse_semver(current_version);
    if (!minimum || !current) return false;
    return compare_total(*current, *minimum) < 0;
}

}  // namespace qh::update
