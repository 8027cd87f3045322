/*
 * Turns the text of a number field into a value within two bounds, or into a message to show. Both
 * Check overloads trim blanks, parse, refuse leftover characters and then test the range. Text
 * that is no number and a number out of range get different messages.
 */
#include "platform/CRangeCheck.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The text between the blanks around it.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A bound as a person writes it: 1000, 0.01, 12.8.
std::string Shortest(double v) {
    char buf[32];
    // to_chars writes no terminator, so the string is built from the end pointer it returns.
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

}  // namespace

CRangeCheck CRangeCheck::Real(double lo, double hi) { return CRangeCheck(lo, hi, true); }

std::string CRangeCheck::RangeMessage() const {
    return std::string(m_bReal ? "Please enter a number between " : "Please enter an integer between ") +
           Shortest(m_dLo) + " and " + Shortest(m_dHi) + ".";
}

bool CRangeCheck::Contains(double v, std::string& message) const {
    if (v >= m_dLo && v <= m_dHi) return true;
    message = RangeMessage();
    return false;
}

bool CRangeCheck::Check(const std::string& text, int& value, std::string& message) const {
    const bool bUnsigned = m_dLo >= 0;
    const std::string s = Trimmed(text);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    // Base 10 always: "010" is ten, not an octal eight.
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // "12.5" stops at the point and is refused. With a range of 1 to 100, "-5" gets the positive
    // integer message rather than the range message.
    if (s.empty() || *end != '\0' || (bUnsigned && s[0] == '-')) {
        message = bUnsigned ? "Please enter a positive integer." : "Please enter an integer.";
        return false;
    }
    if (errno == ERANGE || !Contains(double(v), message)) {
        message = RangeMessage();
        return false;
    }
    // An integer field's bounds were given as ints, so a value between them fits.
    value = int(v);
    return true;
}

bool CRangeCheck::Check(const std::string& text, double& value, std::string& message) const {
    std::string s = Trimmed(text);
    // from_chars does not accept a leading plus.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double v = 0;
    // Not strtod: the point is the decimal mark in every locale.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    const bool bOutOfRange = ec == std::errc::result_out_of_range;
    const bool bNumber = !s.empty() && ptr == s.data() + s.size() && (ec == std::errc() || bOutOfRange);
    // from_chars also reads "inf" and "nan", which are refused here as no number; "1e999" is a
    // number and gets the range message.
    if (!bNumber || (!bOutOfRange && !std::isfinite(v))) {
        message = "Please enter a number.";
        return false;
    }
    if (bOutOfRange || !Contains(v, message)) {
        message = RangeMessage();
        return false;
    }
    value = v;
    return true;
}
