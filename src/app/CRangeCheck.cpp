/*
 * Parses in long long and narrows to int only after the range test, so the cast cannot lose
 * digits.
 */
#include "app/CRangeCheck.h"

#include <cerrno>
#include <cstdlib>

bool CRangeCheck::Check(const std::string& text, int& value, std::string& message) const {
    const bool bUnsigned = m_nLo >= 0;
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') s++;
    char* end = nullptr;
    errno = 0;
    // Base 10 always: "010" is ten, not an octal eight.
    const long long v = std::strtoll(s, &end, 10);
    while (*end == ' ' || *end == '\t') end++;
    // strtoll takes a minus sign itself, so "-0" in an unsigned field is refused by its text; its
    // value would pass the range.
    if (end == s || *end != '\0' || (bUnsigned && *s == '-')) {
        message = bUnsigned ? "Please enter a positive integer." : "Please enter an integer.";
        return false;
    }
    if (errno == ERANGE || v < m_nLo || v > m_nHi) {
        message = "Please enter an integer between " + std::to_string(m_nLo) + " and " + std::to_string(m_nHi) + ".";
        return false;
    }
    value = int(v);
    return true;
}
