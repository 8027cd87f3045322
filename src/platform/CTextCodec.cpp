#include "platform/CTextCodec.h"

#include <cstdint>

namespace {
// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined
// map to the C1 controls of the same value so that every byte survives a
// round trip through UTF-8.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

// Picks the shortest form; U+20AC becomes E2 82 AC. It does not test for surrogates, so callers
// must replace them first.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A byte that is not part of valid UTF-8 (file names from old disks are
// often Latin-1) travels as an unpaired low surrogate, U+DC80..U+DCFF, which
// no valid text holds: decoding gives the byte back, so such names keep
// their bytes through a project file.
constexpr char32_t kEscapeBase = 0xDC00;
bool IsEscapedByte(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

// Decodes one code point at i and advances i; malformed sequences (stray
// continuation bytes, overlong forms, surrogates, values above U+10FFFF,
// truncation) yield their first byte escaped and consume it.
char32_t NextCodePoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) { i++; return b0; }
    int nMore;
    char32_t c, minValue;
    if ((b0 & 0xE0) == 0xC0) { nMore = 1; c = b0 & 0x1F; minValue = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { nMore = 2; c = b0 & 0x0F; minValue = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { nMore = 3; c = b0 & 0x07; minValue = 0x10000; }
    else { return kEscapeBase + byte(i++); }
    if (s.size() - i <= static_cast<size_t>(nMore)) { return kEscapeBase + byte(i++); }
    for (int k = 1; k <= nMore; k++) {
        uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) { return kEscapeBase + byte(i++); }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minValue || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { return kEscapeBase + byte(i++); }
    i += nMore + 1;
    return c;
}

bool To1252(char32_t c, char& out) {
    // These ranges have the same value in both sets; 0x80 to 0x9F must go through the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { out = static_cast<char>(c); return true; }
    for (int k = 0; k < 32; k++)
        if (k1252High[k] == c) { out = static_cast<char>(0x80 + k); return true; }
    return false;
}
}  // namespace

std::string CTextCodec::Windows1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        AppendUtf8(out, (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : b);
    }
    return out;
}

bool CTextCodec::Utf8ToWindows1252(const std::string& utf8, std::string& bytes) {
    bytes.clear();
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char out;
        // U+FFFD has no byte either, so malformed UTF-8 also returns false. bytes then holds the
        // part converted so far.
        if (!To1252(NextCodePoint(utf8, i), out)) return false;
        bytes += out;
    }
    return true;
}

std::string CTextCodec::Utf16LeToUtf8(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); i++) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() &&
            units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (IsEscapedByte(c)) {
            out += static_cast<char>(c - kEscapeBase);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;   // unpaired surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string CTextCodec::Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = NextCodePoint(utf8, i);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200
            // give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            // Cannot be a lone surrogate, since NextCodePoint has replaced those.
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}
