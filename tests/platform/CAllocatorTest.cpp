#include <gtest/gtest.h>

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
