#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>

#include "platform/CAllocator.h"
#include "support/CScriptedHost.h"

namespace {
struct OutOfMemoryForTest {};
[[noreturn]] void ThrowingHandler() { throw OutOfMemoryForTest{}; }

// Restores the allocator's limit and handler after each test.
class CAllocatorTest : public testing::Test {
protected:
    void SetUp() override { m_oldHandler = CAllocator::SetOutOfMemoryHandler(&ThrowingHandler); }
    void TearDown() override {
        CAllocator::SetLimit(0);
        CAllocator::SetOutOfMemoryHandler(m_oldHandler);
    }
    CAllocator::Handler m_oldHandler = nullptr;
};

// Tells the death test what the default handler showed.
class CPrintingHost : public CScriptedHost {
public:
    int MessageBox(const std::string& text, const std::string& title, EMessageIcon icon,
                   EMessageButtons buttons) override {
        std::fprintf(stderr, "[%s|%s|%s]\n", title.c_str(), text.c_str(),
                     icon == EMessageIcon::Error ? "error" : "other");
        return CScriptedHost::MessageBox(text, title, icon, buttons);
    }
};
}  // namespace

TEST_F(CAllocatorTest, LimitSendsLargerRequestsToTheHandler) {
    CAllocator::SetLimit(1000);
    EXPECT_EQ(CAllocator::GetLimit(), 1000u);
    void* p = CAllocator::Allocate(1000);
    ASSERT_NE(p, nullptr);
    CAllocator::Free(p);
    EXPECT_EQ(CAllocator::TryAllocate(1001), nullptr);
    EXPECT_THROW(CAllocator::Allocate(1001), OutOfMemoryForTest);
    CAllocator::SetLimit(0);
    p = CAllocator::Allocate(1001);
    EXPECT_NE(p, nullptr);
    CAllocator::Free(p);
}

TEST_F(CAllocatorTest, AbsurdSizesAreNeverRequested) {
    EXPECT_EQ(CAllocator::TryAllocate(CAllocator::kMaxImageBytes + 1), nullptr);
    EXPECT_THROW(CAllocator::Allocate(size_t(-1)), OutOfMemoryForTest);
}

TEST_F(CAllocatorTest, NewHandlerRunsTheOutOfMemoryHandler) {
    std::new_handler old = std::get_new_handler();
    CAllocator::InstallNewHandler();
    std::new_handler h = std::get_new_handler();
    ASSERT_NE(h, nullptr);
    EXPECT_THROW(h(), OutOfMemoryForTest);
    std::set_new_handler(old);
}

TEST(CAllocatorDeathTest, DefaultHandlerShowsAlertAndExitsWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CPrintingHost host;
            CHost::Set(&host);
            CAllocator::SetOutOfMemoryHandler(nullptr);   // the default
            CAllocator::SetLimit(16);
            CAllocator::Allocate(17);
        },
        testing::ExitedWithCode(1), "\\[Alert\\|Out of memory!\\|error\\]");
}

// A large block freed is reused by the next large allocation: the same
// pages, cut to a smaller size (the rest stays cached for later) or made
// part of a larger one, every byte usable. Small blocks are not kept.
TEST_F(CAllocatorTest, LargeBlocksAreReused) {
    const size_t kBig = size_t(4) << 20;
    CAllocator::ReleaseCached();
    uint8_t* a = static_cast<uint8_t*>(CAllocator::Allocate(kBig));
    a[0] = 1, a[kBig - 1] = 2;
    CAllocator::Free(a);
    EXPECT_EQ(CAllocator::CachedBytes(), kBig);
    uint8_t* b = static_cast<uint8_t*>(CAllocator::Allocate(kBig));
    EXPECT_EQ(b, a);
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    CAllocator::Free(b);
    // Cut: the first half is handed out, the second half stays cached and
    // serves the next request of that size.
    uint8_t* c = static_cast<uint8_t*>(CAllocator::Allocate(kBig / 2));
    EXPECT_EQ(c, a);
    EXPECT_EQ(CAllocator::CachedBytes(), kBig / 2);
    uint8_t* d = static_cast<uint8_t*>(CAllocator::Allocate(kBig / 2));
    EXPECT_EQ(d, a + kBig / 2);
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    CAllocator::Free(c);
    CAllocator::Free(d);
    CAllocator::ReleaseCached();
    // Larger than any cached block: that block's pages are taken over.
    CAllocator::Free(CAllocator::Allocate(kBig));
    const size_t larger = kBig * 2 + 12345;
    uint8_t* e = static_cast<uint8_t*>(CAllocator::Allocate(larger));
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    e[0] = 3, e[larger - 1] = 4;
    EXPECT_EQ(e[0] + e[larger - 1], 7);
    CAllocator::Free(e);
    CAllocator::ReleaseCached();
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    CAllocator::Free(CAllocator::Allocate(100));
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    // Assembled: with no cached block large enough, the cached blocks'
    // pages, largest first, make up the new block (its contents show it);
    // the unused rest of the last one stays cached.
    const size_t kMB = size_t(1) << 20;
    uint8_t* big = static_cast<uint8_t*>(CAllocator::Allocate(6 * kMB));
    uint8_t* small = static_cast<uint8_t*>(CAllocator::Allocate(4 * kMB));
    big[0] = 11, big[6 * kMB - 1] = 12, small[0] = 21;
    CAllocator::Free(small);
    CAllocator::Free(big);
    uint8_t* joined = static_cast<uint8_t*>(CAllocator::Allocate(8 * kMB));
    EXPECT_EQ(joined[0], 11);
    EXPECT_EQ(joined[6 * kMB - 1], 12);
    EXPECT_EQ(joined[6 * kMB], 21);
    EXPECT_EQ(CAllocator::CachedBytes(), 2 * kMB);
    joined[8 * kMB - 1] = 5;
    CAllocator::Free(joined);
    CAllocator::ReleaseCached();
    // Blocks are whole huge pages (2 MB), so that cutting and joining them
    // keeps their pages huge: a size just above one takes two.
    CAllocator::Free(CAllocator::Allocate(2 * kMB + 1));
    EXPECT_EQ(CAllocator::CachedBytes(), 4 * kMB);
    joined = static_cast<uint8_t*>(CAllocator::Allocate(kMB));
    EXPECT_EQ(CAllocator::CachedBytes(), 2 * kMB);
    CAllocator::Free(joined);
    CAllocator::ReleaseCached();
    // The limit applies to reused blocks as to new ones.
    CAllocator::Free(CAllocator::Allocate(kBig));
    CAllocator::SetLimit(kBig / 2);
    EXPECT_EQ(CAllocator::TryAllocate(kBig), nullptr);
    CAllocator::ReleaseCached();
}
