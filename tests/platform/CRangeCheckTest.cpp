/*
 * Tests the check that turns the text of a dialog field into a number within bounds or into a
 * message for the user. A check is built from its lowest and highest value, by the constructor for
 * integers and by Real for real numbers; Check then returns true and sets the value, or returns
 * false and sets the message. Refusals come in two kinds, a text that does not have the form asked
 * for and a number out of range, and the tables pin down which message belongs to which text.
 */
#include "platform/CRangeCheck.h"

#include <gtest/gtest.h>

namespace {

struct CField {
    const char* name;
    // Both bounds are allowed values. The sign of lo counts as well: from 0 up, the field takes no
    // minus sign.
    int lo, hi;
};

// Every ranged field of the stitching and trimming settings dialogs.
const CField s_fields[] = {
    {"film", 1, 1000},        {"trim size", 0, 10000}, {"trim edge", -100, 100}, {"low res size", 2, 128},
    {"search range", 1, 100}, {"overlap", 1, 100},     {"tiles", 4, 200},
};

TEST(CRangeCheck, BelowAtAndAboveEachBound) {
    for (const CField& f : s_fields) {
        SCOPED_TRACE(f.name);
        const CRangeCheck check(f.lo, f.hi);
        const std::string range =
            "Please enter an integer between " + std::to_string(f.lo) + " and " + std::to_string(f.hi) + ".";
        // Six values around the bounds; for 1 to 1000 they are 0, 1, 2, 999, 1000 and 1001.
        const struct {
            int v;
            bool ok;
        } cases[] = {{f.lo - 1, false}, {f.lo, true}, {f.lo + 1, true}, {f.hi - 1, true}, {f.hi, true}, {f.hi + 1, false}};
        for (const auto& c : cases) {
            // None of the tried values is 12345, so a refused number written here by mistake would
            // be noticed.
            int value = 12345;
            std::string message;
            const bool ok = check.Check(std::to_string(c.v), value, message);
            // Below 0 an unsigned field refuses the sign before the range.
            const bool bSignRefused = f.lo >= 0 && c.v < 0;
            EXPECT_EQ(ok, c.ok) << c.v;
            if (ok) {
                EXPECT_EQ(value, c.v);
                EXPECT_TRUE(message.empty());
            } else {
                EXPECT_EQ(value, 12345) << "a refused text leaves the value alone";
                EXPECT_EQ(message, bSignRefused ? "Please enter a positive integer." : range) << c.v;
            }
        }
    }
}

TEST(CRangeCheck, TextsThatAreNotOneInteger) {
    // Digits are read as decimal, so 010 is 10 and not octal 8. The text -0 is refused for its
    // sign although 0 is in range. 4294967297 is 2 to the power 32 plus 1: cut to 32 bits it would
    // become 1 and pass, so it must be found too large before any narrowing.
    const struct {
        const char* text;
        int lo, hi;
        bool ok;
        int value;
        const char* message;
    } cases[] = {
        {" 42\t", 1, 100, true, 42, ""},
        {"010", 1, 100, true, 10, ""},
        {"+7", 1, 100, true, 7, ""},
        {"-5", -100, 100, true, -5, ""},
        {"", 1, 100, false, 0, "Please enter a positive integer."},
        {"   ", -100, 100, false, 0, "Please enter an integer."},
        {"12abc", 1, 100, false, 0, "Please enter a positive integer."},
        {"1.5", -100, 100, false, 0, "Please enter an integer."},
        {"1,5", 1, 1000, false, 0, "Please enter a positive integer."},
        {"0x10", 1, 100, false, 0, "Please enter a positive integer."},
        {"-0", 0, 10000, false, 0, "Please enter a positive integer."},
        {"99999999999999999999", 1, 100, false, 0, "Please enter an integer between 1 and 100."},
        {"4294967297", 0, 10000, false, 0, "Please enter an integer between 0 and 10000."},
    };
    for (const auto& c : cases) {
        // Refused rows expect this 0 to be still there.
        int value = 0;
        std::string message;
        EXPECT_EQ(CRangeCheck(c.lo, c.hi).Check(c.text, value, message), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(message, c.message) << '"' << c.text << '"';
    }
}

// Real fields: the focal length 1..1000, the steps 1..100 and 0.01..1.
TEST(CRangeCheck, RealNumbers) {
    // A number too large for a double, 1e400, still has the form of a number and gets the range
    // message. The C library's strtod would also read inf, nan and 0x10, but here they are no
    // numbers. There is no separate rule for the sign: -5 is simply out of range. Bounds appear in
    // the message in short form, as 0.01 and 1.
    const struct {
        const char* text;
        double lo, hi;
        bool ok;
        double value;
        const char* message;
    } cases[] = {
        {"1", 1, 1000, true, 1, ""},
        {" 1000.00\t", 1, 1000, true, 1000, ""},
        {"+25.25", 1, 1000, true, 25.25, ""},
        {".5", 0.01, 1, true, 0.5, ""},
        {"0.01", 0.01, 1, true, 0.01, ""},
        {"1e2", 1, 100, true, 100, ""},
        {"0.99", 1, 1000, false, 0, "Please enter a number between 1 and 1000."},
        {"1000.01", 1, 1000, false, 0, "Please enter a number between 1 and 1000."},
        {"100.5", 1, 100, false, 0, "Please enter a number between 1 and 100."},
        {"0.009", 0.01, 1, false, 0, "Please enter a number between 0.01 and 1."},
        {"1.01", 0.01, 1, false, 0, "Please enter a number between 0.01 and 1."},
        {"-5", 1, 1000, false, 0, "Please enter a number between 1 and 1000."},
        {"1e400", 1, 1000, false, 0, "Please enter a number between 1 and 1000."},
        {"25,25", 1, 1000, false, 0, "Please enter a number."},   // the point is the mark in every locale
        {"", 1, 1000, false, 0, "Please enter a number."},
        {"12mm", 1, 1000, false, 0, "Please enter a number."},
        {"0x10", 1, 1000, false, 0, "Please enter a number."},
        {"inf", 1, 1000, false, 0, "Please enter a number."},
        {"nan", 1, 1000, false, 0, "Please enter a number."},
        {"++5", 1, 1000, false, 0, "Please enter a number."},
    };
    for (const auto& c : cases) {
        double value = 0;
        std::string message;
        EXPECT_EQ(CRangeCheck::Real(c.lo, c.hi).Check(c.text, value, message), c.ok) << '"' << c.text << '"';
        // Allows the last few bits to differ, since decimals such as 0.01 have no exact binary
        // form.
        EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(message, c.message) << '"' << c.text << '"';
    }
}

}  // namespace
