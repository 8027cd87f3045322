/*
 * Checks in a child process that allocating 2 << 20 under a limit of 1 << 20 prints the message
 * and exits with 1.
 */
#include <gtest/gtest.h>

#include "app/COutOfMemory.h"
#include "platform/CAllocator.h"

TEST(COutOfMemoryDeathTest, ReportsOnStandardErrorAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            COutOfMemory::Install(1 << 16);
            CAllocator::SetLimit(1 << 20);
            CAllocator::Allocate(2 << 20);
        },
        testing::ExitedWithCode(1), "^Out of memory!\n");
}
