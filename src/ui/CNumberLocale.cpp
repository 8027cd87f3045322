/*
 * Sets the C library's numeric category, leaving its other categories alone.
 */
#include "ui/CNumberLocale.h"

#include <clocale>

void CNumberLocale::Apply() { std::setlocale(LC_NUMERIC, "C"); }
