#pragma once
#include <QString>
#include <string>

// A file dialog filter of the engine ("Name|*.a;*.b|...||") as Qt's
// ("Name (*.a *.b);;..."), for the file systems of a Linux desktop: names
// differ by case there, so every pattern also comes in upper case, "*.jpg"
// brings "*.jpeg" along (the readers take both), and "*.*" becomes "*"
// (a file without a dot is a file too).
class CFileFilter {
public:
    static QString ToQt(const std::string& filter);
};
