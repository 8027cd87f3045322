#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>

#include "platform/CAllocator.h"
#include "platform/CScriptedHost.h"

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

// A large block freed is taken over by the next large allocation, whatever
// its size; what else was kept goes back to the system then, so nothing is
// held beyond the blocks in use and the one being reused.
TEST_F(CAllocatorTest, LargeBlocksAreReusedByTheNextLargeAllocation) {
    const size_t kBig = size_t(3) << 20;
    CAllocator::ReleaseCached();
    struct {
        size_t freedA, freedB, next;
    } cases[] = {{kBig, kBig / 2, kBig}, {kBig, kBig / 2, kBig + 12345}, {kBig, kBig / 2, kBig / 3}};
    for (const auto& c : cases) {
        uint8_t* a = static_cast<uint8_t*>(CAllocator::Allocate(c.freedA));
        uint8_t* b = static_cast<uint8_t*>(CAllocator::Allocate(c.freedB));
        a[0] = 1;
        a[c.freedA - 1] = 2;
        CAllocator::Free(a);
        CAllocator::Free(b);
        EXPECT_GE(CAllocator::CachedBytes(), c.freedA + c.freedB);
        uint8_t* n = static_cast<uint8_t*>(CAllocator::Allocate(c.next));
        EXPECT_EQ(CAllocator::CachedBytes(), 0u);
        // Every byte of the new block is usable.
        n[0] = 3;
        n[c.next - 1] = 4;
        EXPECT_EQ(n[0] + n[c.next - 1], 7);
        CAllocator::Free(n);
    }
    CAllocator::ReleaseCached();
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    // Small blocks are not kept.
    CAllocator::Free(CAllocator::Allocate(100));
    EXPECT_EQ(CAllocator::CachedBytes(), 0u);
    // The limit applies to reused blocks as to new ones.
    CAllocator::Free(CAllocator::Allocate(kBig));
    CAllocator::SetLimit(kBig / 2);
    EXPECT_EQ(CAllocator::TryAllocate(kBig), nullptr);
    CAllocator::ReleaseCached();
}
