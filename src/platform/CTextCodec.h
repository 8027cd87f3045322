#pragma once
#include <string>

// Text conversions of the project file: narrow strings are Windows-1252,
// wide strings UTF-16LE; the engine holds UTF-8.
class CTextCodec {
public:
    static std::string Windows1252ToUtf8(const std::string& bytes);
    // False when some character has no Windows-1252 form.
    static bool Utf8ToWindows1252(const std::string& utf8, std::string& bytes);
    static std::string Utf16LeToUtf8(const std::u16string& units);
    static std::u16string Utf8ToUtf16(const std::string& utf8);
};
