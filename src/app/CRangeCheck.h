#pragma once
#include <string>

// The number check of every settings dialog's field: the whole text (blanks
// around it allowed) is one decimal integer inside [lo, hi]. A field whose
// range starts at 0 or above is unsigned and refuses a sign.
class CRangeCheck {
public:
    CRangeCheck(int lo, int hi) : m_nLo(lo), m_nHi(hi) {}

    // True with the value; false with the message the dialog shows.
    bool Check(const std::string& text, int& value, std::string& message) const;

    int Lo() const { return m_nLo; }
    int Hi() const { return m_nHi; }

private:
    int m_nLo, m_nHi;
};
