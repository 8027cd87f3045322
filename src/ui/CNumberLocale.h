#pragma once
#include <QLocale>

// Numbers stay in the C locale: the engine formats and parses its texts
// ("%.2f", strtod) in it, and a German user's decimal comma would break
// both. Qt sets the user's locale when the QApplication is made, so Apply
// runs right after that.
class CNumberLocale {
public:
    static void Apply();
    // The locale of every number field's validator.
    static QLocale ForFields() { return QLocale::c(); }
};
