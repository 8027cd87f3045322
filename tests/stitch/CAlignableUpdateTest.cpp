/*
 * Checks how an element that does not warp takes over its source's pixels on Update, and how
 * SwapOut gives them back. In 48-bit mode both images share one reference-counted buffer; in
 * 24-bit mode the element gets its own copy of the display pixels.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "stitch/CAlignableFullFilterImage.h"
#include "support/TestProject.h"

namespace {

class UpdateTest : public ProjectTest {
protected:
    CAlignableFullFilterImage* Make(bool b48) {
        Doc()->m_bUse45BitPixels = b48;
        m_pSource = m_project.Add(new CImage);
        m_pSource->SetName("trimmed");
        // Bit 0 is cleared so that no 48-bit sample carries the no-data mark.
        if (b48) FillImage16(m_pSource, 6, 4, [](int x, int y, int k) { return uint16_t((x * 1000 + y * 100 + k) & ~1); });
        else FillImage8(m_pSource, 6, 4, [](int x, int y, int k) { return uint8_t(x * 40 + y * 3 + k); });
        m_pSource->m_rcComputed = {0, 6, 0, 4};
        // The displayed area differs from the computed one, so a mix-up of the two would show.
        m_pSource->m_rcDisplayed = {0, 6, 0, 2};
        auto* p = m_project.Add(new CAlignableFullFilterImage(m_pSource));
        p->SetName("alignable");
        return p;
    }
    CImage* m_pSource = nullptr;
};

TEST_F(UpdateTest, SharesThe48BitStore) {
    CAlignableFullFilterImage* p = Make(true);
    EXPECT_EQ(p->m_nWidth, 6);
    EXPECT_EQ(p->m_nMaxDimension, 6);
    p->Update(0);
    EXPECT_FALSE(p->m_bDirty);
    EXPECT_EQ(p->m_pPixels, m_pSource->m_pPixels);
    EXPECT_EQ(p->m_pPixels->m_nRefCount, 2);
    EXPECT_EQ(p->m_rcComputed, m_pSource->m_rcComputed);
    EXPECT_EQ(p->GetRow16(3)[5 * 3 + 2], 5302);
}

TEST_F(UpdateTest, CopiesTheDisplayPixelsIn24BitMode) {
    CAlignableFullFilterImage* p = Make(false);
    p->Update(0);
    ASSERT_NE(p->m_pDisplay, nullptr);
    EXPECT_NE(p->m_pDisplay, m_pSource->m_pDisplay);
    EXPECT_EQ(std::memcmp(p->m_pDisplay, m_pSource->m_pDisplay, 6 * 4 * 4), 0);
    EXPECT_EQ(p->m_rcDisplayed, (CPixelRect{0, 6, 0, 2}));
    // 4 * 40 + 2 * 3 + 1 = 167. Row 2 lies outside the displayed rectangle, yet its pixels are
    // copied too.
    EXPECT_EQ(p->GetDisplayRow(2)[4 * 4 + 1], 167);
}

TEST_F(UpdateTest, SwapOutReleasesOnlyWhatCanBeRecomputed) {
    CAlignableFullFilterImage* p = Make(true);
    p->Update(0);
    // Keeping all images in memory: nothing happens.
    Doc()->m_bDiscardImages = false;
    p->SwapOut();
    EXPECT_EQ(p->m_pPixels->m_nRefCount, 2);
    // The current image stays too.
    Doc()->m_bDiscardImages = true;
    Doc()->m_pCurrentImage = p;
    p->SwapOut();
    EXPECT_FALSE(p->m_bDirty);
    Doc()->m_pCurrentImage = nullptr;
    // Otherwise the shared pixels are released and recomputed on the next use.
    SharedPixelBuffer* pShared = m_pSource->m_pPixels;
    p->SwapOut();
    EXPECT_TRUE(p->m_bDirty);
    EXPECT_EQ(p->m_pPixels, nullptr);
    // Read through the pointer saved from the source, since p's is null by now; the source's own
    // reference keeps the buffer alive.
    EXPECT_EQ(pShared->m_nRefCount, 1);
    p->Update(0);
    EXPECT_EQ(p->m_pPixels, m_pSource->m_pPixels);
}

}  // namespace
