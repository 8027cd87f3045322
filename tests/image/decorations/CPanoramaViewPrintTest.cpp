/*
 * Checks how a view readies its shown image for printing and where that image lands on the page.
 * The fixture puts a patterned image in a project and points the view at it; the tests then call
 * PreparePrint, in one case OnDraw, and EndPrint, in that order. PreparePrint hands back either
 * the shown image with a changed zoom or a temporary reduced copy, and EndPrint has to undo both.
 */
#include <gtest/gtest.h>

#include "image/CImage.h"
#include "image/decorations/CRectDecoration.h"
#include "platform/CMemoryDC.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

struct CPrintView : CFakePanoramaView {
    CPanoramaDoc* GetProject() const override { return m_pDoc; }
    CPanoramaDoc* m_pDoc = nullptr;
};

struct PanoramaViewPrintTest : ProjectTest {
    CImage* Shown(int w, int h) {
        CImage* p = m_project.Add(new CImage);
        // Channel 2 is constant, so red 200 marks the picture on a page whose blank parts have red
        // 255.
        FillImage8(p, w, h, [](int x, int y, int k) { return uint8_t(k == 2 ? 200 : (x * 7 + y * 3) & 0xff); });
        view.m_pDoc = Doc();
        view.m_pImage = p;
        return p;
    }
    CPrintView view;
};

TEST_F(PanoramaViewPrintTest, FitsToTheTighterSideOfThePage) {
    struct Case {
        int w, h, pageW, pageH;
        bool bPreview, bCopy;
        int printW, printH;
        float zoom;
    };
    // The scale is the smaller of the two page-to-image ratios: 20 x 40 on 200 x 100 gives min(10,
    // 2.5) = 2.5, and 400 x 100 on 200 x 200 gives min(0.5, 2) = 0.5, hence the 200 x 50 copy.
    const Case cases[] = {
        // Smaller than the page: the shown image through its zoom.
        {40, 20, 200, 200, false, false, 40, 20, 5.0f},
        {20, 40, 200, 100, false, false, 20, 40, 2.5f},
        // Larger: a reduced copy fitted to the width, or to the height.
        {400, 100, 200, 200, false, true, 200, 50, 1.0f},
        {100, 400, 200, 200, false, true, 50, 200, 1.0f},
        // A preview always draws the shown image, at the fitting scale.
        {400, 100, 200, 200, true, false, 400, 100, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.pageW);
        CImage* pShown = Shown(c.w, c.h);
        CImage* pPrint = view.PreparePrint(c.pageW, c.pageH, c.bPreview);
        ASSERT_TRUE(pPrint);
        EXPECT_EQ(pPrint != pShown, c.bCopy);
        EXPECT_EQ(view.OwnsPrintImage(), c.bCopy);
        if (c.bCopy) {
            EXPECT_EQ(pPrint->GetName(), "print");
        }
        EXPECT_EQ(pPrint->GetWidth(), c.printW);
        EXPECT_EQ(pPrint->GetHeight(), c.printH);
        EXPECT_FLOAT_EQ(pPrint->m_fZoom, c.zoom);
        // Compared as a difference, because shown images of earlier passes may still be live.
        const size_t nLive = CImage::LiveImages().size();
        view.EndPrint();
        EXPECT_EQ(CImage::LiveImages().size(), nLive - (c.bCopy ? 1 : 0));   // the copy is gone
        EXPECT_FLOAT_EQ(pShown->m_fZoom, 1.0f);
        EXPECT_EQ(view.m_pPrintImage, nullptr);
    }
}

TEST_F(PanoramaViewPrintTest, ThePageShowsThePrintImageCentred) {
    Shown(40, 20);
    view.AddDecoration(new CRectDecoration(CRect{2, 2, 30, 30}));   // not printed
    view.PreparePrint(200, 100, false);   // scale 5 by the height: 200 x 100
    CMemoryDC page(220, 140);
    page.SetPrinting(true);
    view.OnDraw(&page);
    view.EndPrint();
    // Centred on the device: (220 - 200) / 2 = 10, (140 - 100) / 2 = 20.
    EXPECT_EQ(page.GetPixel(9, 70).r, 255);
    EXPECT_EQ(page.GetPixel(10, 20).r, 200);
    EXPECT_EQ(page.GetPixel(209, 119).r, 200);
    EXPECT_EQ(page.GetPixel(210, 119).r, 255);
    EXPECT_EQ(page.GetPixel(100, 19).r, 255);
    // x = 2 is the rectangle's left edge but lies outside the picture, so a decoration drawn there
    // would differ from the bare corner.
    EXPECT_EQ(page.GetPixel(2, 10), page.GetPixel(0, 0));
}

TEST_F(PanoramaViewPrintTest, NothingToPrintWithoutAShownImage) {
    EXPECT_EQ(view.PreparePrint(200, 100, false), nullptr);
    view.EndPrint();
    Shown(10, 10);
    EXPECT_EQ(view.PreparePrint(0, 100, false), nullptr);
}

}  // namespace
