#pragma once
#include <string>

// The number check of every settings dialog's field: the whole text (blanks
// around it allowed) is one number inside [lo, hi]. An integer field takes a
// decimal integer and, when its range starts at 0 or above, refuses a sign;
// a real field takes a decimal number written with a point, whatever the
// user's locale. The refusals carry the message the dialog shows.
class CRangeCheck {
public:
    // An integer field.
    CRangeCheck(int lo, int hi) : m_dLo(lo), m_dHi(hi) {}
    // A real field.
    static CRangeCheck Real(double lo, double hi);

    // True with the value; false with the message (the value left alone).
    bool Check(const std::string& text, int& value, std::string& message) const;
    bool Check(const std::string& text, double& value, std::string& message) const;
    // Whether a value already read lies in the range; false with the message.
    bool Contains(double v, std::string& message) const;
    bool IsReal() const { return m_bReal; }
    double Lo() const { return m_dLo; }
    double Hi() const { return m_dHi; }

private:
    CRangeCheck(double lo, double hi, bool bReal) : m_dLo(lo), m_dHi(hi), m_bReal(bReal) {}
    std::string RangeMessage() const;

    double m_dLo, m_dHi;
    bool m_bReal = false;
};
