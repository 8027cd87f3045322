/*
 * Checks conversions between UTF-8, Windows-1252 bytes and UTF-16 in both directions, mostly from
 * tables of byte strings. The two conversions to and from UTF-16 return their text directly, while
 * the one to Windows-1252 returns false when a character has no byte there.
 */
#include <gtest/gtest.h>

#include "platform/CTextCodec.h"

TEST(CTextCodec, EveryWindows1252ByteSurvivesARoundTrip) {
    std::string all;
    // Starts at 1, so the string holds the 255 byte values from 0x01 to 0xFF, among them the ones
    // the code page leaves undefined.
    for (int b = 1; b < 256; b++) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(CTextCodec::Utf8ToWindows1252(CTextCodec::Windows1252ToUtf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(CTextCodec, Windows1252Characters) {
    struct Case { std::string narrow, utf8; };
    const Case cases[] = {
        {"\xE9", "\xC3\xA9"},               // é
        {"\x80", "\xE2\x82\xAC"},           // euro sign
        {"\x93\x94", "\xE2\x80\x9C\xE2\x80\x9D"},   // curly quotes
        {"\x9F", "\xC5\xB8"},               // Ÿ
        {"\x81", "\xC2\x81"},               // undefined in the code page: kept as U+0081
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTextCodec::Windows1252ToUtf8(c.narrow), c.utf8);
        std::string narrow;
        EXPECT_TRUE(CTextCodec::Utf8ToWindows1252(c.utf8, narrow));
        EXPECT_EQ(narrow, c.narrow);
    }
    std::string narrow;
    // The leading "a" has a byte, yet one character without one makes the whole call fail.
    EXPECT_FALSE(CTextCodec::Utf8ToWindows1252("a\xCE\xA9", narrow));   // Omega
    // Byte 0x80 already stands for the euro sign, so U+0080 is refused, while U+0081 passes above
    // because byte 0x81 is undefined.
    EXPECT_FALSE(CTextCodec::Utf8ToWindows1252("\xC2\x80", narrow));    // U+0080 has no byte
}

// Bytes that are not UTF-8 (Latin-1 file names) travel as U+DC80..U+DCFF
// and come back as the same bytes.
TEST(CTextCodec, InvalidUtf8KeepsItsBytes) {
    struct Case { const char* name; std::string utf8; std::u16string utf16; };
    const Case cases[] = {
        {"truncated", "a\xC3", u"a\xDCC3"},
        {"stray continuation", "\x80z", u"\xDC80z"},
        {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"invalid byte", "\xFF", u"\xDCFF"},
        {"cut four-byte form", "\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
        {"Latin-1 name", "pr\xFD.pan", u"pr\xDCFD.pan"},
    };
    for (const Case& c : cases) {
        // An escaped unit is 0xDC00 plus the byte: 0xC3 becomes U+DCC3. Bad sequences are escaped
        // byte by byte, so the overlong pair gives two units.
        EXPECT_EQ(CTextCodec::Utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(CTextCodec::Utf16LeToUtf8(c.utf16), c.utf8) << c.name;
        std::string narrow;
        EXPECT_FALSE(CTextCodec::Utf8ToWindows1252(c.utf8, narrow)) << c.name;
    }
}

TEST(CTextCodec, Utf16) {
    const std::string text = "\xCE\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";   // Ω 中 U+1F600
    // U+1F600 less 0x10000 is 0xF600; its high ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
    // give 0xDE00.
    const std::u16string units = u"\x03A9\x4E2D\xD83D\xDE00";
    EXPECT_EQ(CTextCodec::Utf8ToUtf16(text), units);
    EXPECT_EQ(CTextCodec::Utf16LeToUtf8(units), text);
    // Unpaired surrogates from a damaged file.
    EXPECT_EQ(CTextCodec::Utf16LeToUtf8(u"\xD800" "a\xDC00"), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}
