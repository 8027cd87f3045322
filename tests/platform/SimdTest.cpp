#include <gtest/gtest.h>

#include "platform/Simd.h"

// The switch nests and each scope restores what it found, so a test that
// fails inside one leaves the wide forms on for the next.
TEST(SimdTest, ForcingThePortableFormsEndsWithItsScope) {
    const bool wide = Simd::Avx2();
    {
        Simd::CForcePortable outer;
        EXPECT_FALSE(Simd::Avx2());
        {
            Simd::CForcePortable inner;
            EXPECT_FALSE(Simd::Avx2());
        }
        EXPECT_FALSE(Simd::Avx2());
    }
    EXPECT_EQ(Simd::Avx2(), wide);
}
