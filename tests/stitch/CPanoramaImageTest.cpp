/*
 * Builds panoramas from flat-coloured elements so that expected canvas sizes, seam rectangles and
 * pixel values can be worked out by hand. Each element stores its offset from the one before it;
 * Render sums these into canvas origins, shifts the chain to non-negative coordinates and creates
 * the missing seams. Seam and offset edits are then checked against that rendered state, which the
 * pair operations require first. The pixel values identify which element supplied a place on the
 * canvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/decorations/CAlignRect.h"
#include "platform/CRuntimeClass.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"
#include "stitch/CTessalineImage.h"
#include "support/TestProject.h"

// Layout, seams, gains and the pair operations of a panorama, on chains of
// small uniform curved-film elements whose offsets are set by hand.

namespace {

// Displacement from the preceding element, not from the canvas origin.
struct Offset { int dx, dy; };

class PanoramaTest : public ProjectTest {
protected:
    // A chain of w x h elements, element k uniformly 40 (k + 1), with the
    // given offsets (the first one's is ignored) and equal brightness.
    CPanoramaImage* Chain(const std::vector<Offset>& offsets, int w = 100, int h = 50) {
        auto* p = m_project.Add(new CPanoramaImage);
        p->SetCurvedFilm(1);
        CAlignableFullFilterImage* prev = nullptr;
        for (size_t k = 0; k < offsets.size(); k++) {
            auto* e = m_project.Add(new CAlignableFullFilterImage);
            e->SetName("alignable");
            // The value fits a byte for up to six elements (240); a seventh would wrap from 280 to
            // 24 and no longer be distinct in the expected way.
            const uint8_t v = uint8_t(40 * (k + 1));
            FillImage8(e, w, h, [v](int, int, int) { return v; });
            // The first element gets a null reference; each later one refers to its predecessor,
            // which is the order of the list as well.
            e->SetReference(prev);
            e->m_nOffsetX = k ? offsets[k].dx : 0;
            e->m_nOffsetY = k ? offsets[k].dy : 0;
            // Equal gains keep the blended values at exactly 40, 80 and 120, so tests can compare
            // pixels without a tolerance.
            e->m_fGainRatio = 1;
            p->m_listImages.push_back(e);
            prev = e;
        }
        return p;
    }
    // Converts position and size to edges, with right and bottom exclusive.
    static CRect RectOf(const CSeam* s) { return {s->m_x, s->m_y, s->m_x + s->m_cx, s->m_y + s->m_cy}; }
};

TEST_F(PanoramaTest, RenderPlacesTheDefaultSeams) {
    // The seam is in canvas coordinates, the pair rectangle in those of the left image. In the
    // third case the reference sits at row 5, so the overlap in canvas rows 5 to 50 becomes rows 0
    // to 45 of the pair. In the first case the seam starts at 100 / 2 = 50 and is 30 wide, ending
    // at 80.
    struct Case { Offset o; CRect seam; bool elementLeft; int width, height; CRect pair; };
    const Case cases[] = {
        // Overlapping by more than half: from the reference's middle, as wide as the offset.
        {{30, 0}, {50, 0, 80, 50}, false, 130, 50, {30, 0, 100, 50}},
        // A narrower overlap: the whole overlap.
        {{60, 5}, {60, 5, 100, 50}, false, 160, 55, {60, 5, 100, 50}},
        // The reference lower: both moved down so that the element touches the top.
        {{60, -5}, {60, 5, 100, 50}, false, 160, 55, {60, 0, 100, 45}},
        // The element on the left: the chain is shifted right.
        {{-30, 0}, {30, 0, 100, 50}, true, 130, 50, {30, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        CPanoramaImage* p = Chain({{0, 0}, c.o});
        p->Render();
        EXPECT_TRUE(p->m_bRendered);
        EXPECT_EQ(p->GetWidth(), c.width) << c.o.dx << " " << c.o.dy;
        EXPECT_EQ(p->GetHeight(), c.height) << c.o.dx << " " << c.o.dy;
        CAlignableImage *R = p->m_listImages[0], *E = p->m_listImages[1];
        // FindSeam takes the left image first, so the arguments swap when the element lies left of
        // its reference.
        CSeam* s = c.elementLeft ? p->FindSeam(E, R) : p->FindSeam(R, E);
        ASSERT_NE(s, nullptr) << c.o.dx;
        EXPECT_EQ(RectOf(s), c.seam) << c.o.dx << " " << c.o.dy;
        // The later element of the chain owns the seam, whichever side it is on.
        EXPECT_EQ(s->m_pOwnerImage, E);
        EXPECT_EQ(s->m_pPanorama, p);
        EXPECT_EQ(p->GetPairRect(R, E), c.pair) << c.o.dx << " " << c.o.dy;
        // GetPairRect takes the reference first even when the element is on the left; the reverse
        // order yields an empty rectangle.
        EXPECT_TRUE(p->GetPairRect(E, R).IsEmpty());
    }
}

TEST_F(PanoramaTest, NegativeRunningDyMovesTheChainDown) {
    CPanoramaImage* p = Chain({{0, 0}, {60, -8}, {60, -4}});
    p->Render();
    // The running dy is 0, -8, -12. Subtracting the lowest, -12, gives rows 12, 4 and 0, and the
    // height is 12 + 50 = 62. The last element starts at column 120, so the width is 220.
    const CPoint expected[] = {{0, 12}, {60, 4}, {120, 0}};
    for (int k = 0; k < 3; k++) EXPECT_EQ(p->GetImageOrigin(p->m_listImages[k]), expected[k]) << k;
    EXPECT_EQ(p->m_ptReorigin, CPoint({0, 12}));
    EXPECT_EQ(p->GetWidth(), 220);
    EXPECT_EQ(p->GetHeight(), 62);
    // The first element's own columns left of the first band, at its origin.
    EXPECT_EQ(p->GetDisplayRow(12)[0], 40);
    // Bit 0 of a display pixel's fourth byte marks it as having no data.
    EXPECT_EQ(p->GetDisplayRow(11)[3], 1);   // above it: a hole
    EXPECT_EQ(p->GetDisplayRow(0)[4 * 219], 120);
}

TEST_F(PanoramaTest, AbsurdOffsetsAreRefused) {
    // Each offset is used twice. Two steps of 2000000000 exceed the range of a 32-bit int, so the
    // running sum itself must be guarded; two steps of 1000000 fit, but the canvas would have
    // about 4 million million pixels.
    for (Offset o : {Offset{2000000000, 0}, Offset{60, -2000000000}, Offset{1000000, 1000000}}) {
        CPanoramaImage* p = Chain({{0, 0}, o, o});
        p->Render();
        EXPECT_FALSE(p->m_bRendered) << o.dx << " " << o.dy;
        EXPECT_EQ(p->m_pDisplay, nullptr);
        EXPECT_EQ(p->m_listImages[0]->m_nOffsetX, 0);   // nothing moved
        EXPECT_TRUE(m_project.m_host.HasMessage("The panorama is too large to render."));
    }
}

TEST_F(PanoramaTest, GainsAreNormalisedToTheBrightest) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 0}, {60, 0}});
    p->m_listImages[1]->m_fGainRatio = 0.8f;
    p->m_listImages[2]->m_fGainRatio = 1.5f;
    p->NormaliseGains();
    // Ratios multiply along the chain: 1, 0.8, then 0.8 * 1.5 = 1.2. Dividing by the largest, 1.2,
    // leaves no gain above 1. Each pair holds the predecessor's gain and the element's own; the
    // first element has no predecessor and uses its own for both.
    const float expected[3][2] = {{1 / 1.2f, 1 / 1.2f}, {1 / 1.2f, 0.8f / 1.2f}, {0.8f / 1.2f, 1.0f}};
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(p->m_listImages[k]->m_fReferenceGain, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(p->m_listImages[k]->m_fGain, expected[k][1]) << k;
    }
}

TEST_F(PanoramaTest, MovedSeamsSurviveReblendingAndRendering) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 0}});
    p->Render();
    CSeam* s = p->FindSeam(p->m_listImages[0], p->m_listImages[1]);
    // The default band is columns 60 to 100; this narrower one, 70 to 80, stays inside the
    // overlap, so both images have data across it.
    s->SetPosition(70, 0);
    s->SetSize(10, 50);
    p->ReblendAll();
    p->Render();
    ASSERT_EQ(p->m_decorations.size(), 1u);
    EXPECT_EQ(RectOf(p->FindSeam(p->m_listImages[0], p->m_listImages[1])), CRect({70, 0, 80, 50}));
    // Left of the band the reference (40), right of it the element (80).
    EXPECT_EQ(p->GetDisplayRow(10)[4 * 69], 40);
    EXPECT_EQ(p->GetDisplayRow(10)[4 * 80], 80);
    uint8_t px[4];
    // Pixel centres lie at half coordinates, so 69.5 reads column 69, the last one before the
    // band.
    p->Sample8(69.5f, 10.5f, px);
    EXPECT_EQ(px[0], 40);
    p->Sample8(20.5f, 10.5f, px);   // left of the first seam: the first image
    EXPECT_EQ(px[0], 40);
    p->Sample8(150.5f, 10.5f, px);
    EXPECT_EQ(px[0], 80);
    p->Sample8(500, 10, px);        // off the canvas
    EXPECT_EQ(px[3], 1);
}

TEST_F(PanoramaTest, SetPairOffsetMovesTheLaterSeams) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 0}, {60, 0}});
    p->Render();
    CAlignableImage *a = p->m_listImages[0], *b = p->m_listImages[1], *c = p->m_listImages[2];
    // Taken as plain numbers before the edit, because the seam itself is moved by it.
    const CRect later = RectOf(p->FindSeam(b, c));
    p->SetPairOffset(c, b, 1, 1);   // no such seam: nothing
    EXPECT_EQ(b->m_nOffsetX, 60);
    // The offset changes by (5, 2), and everything after this pair in the chain moves by the same
    // amount, including the seam between b and c.
    p->SetPairOffset(a, b, 65, 2);
    EXPECT_EQ(b->m_nOffsetX, 65);
    EXPECT_EQ(b->m_nOffsetY, 2);
    EXPECT_EQ(p->FindSeam(a, b), nullptr);   // made anew by the next render
    EXPECT_EQ(RectOf(p->FindSeam(b, c)),
              CRect({later.left + 5, later.top + 2, later.right + 5, later.bottom + 2}));
    p->Render();
    EXPECT_NE(p->FindSeam(a, b), nullptr);
}

TEST_F(PanoramaTest, PairOperationsReportTheirProblems) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 0}, {60, 0}});
    CAlignableImage *a = p->m_listImages[0], *b = p->m_listImages[1], *c = p->m_listImages[2];
    EXPECT_STREQ(p->RedrawPair(a, b), "Must render before re-rendering");
    EXPECT_STREQ(p->ReblendPair(a, b), "Must render before re-rendering");
    EXPECT_STREQ(p->RealignPair(a, b), "Must render before restitching");
    p->Render();
    // Only neighbours in the chain form a pair; a null result from these operations means success.
    EXPECT_STREQ(p->RedrawPair(a, c), "Images are not adjacent!");
    EXPECT_STREQ(p->ReblendPair(c, a), "Images are not adjacent!");
    // Redrawing accepts the pair in either order.
    EXPECT_EQ(p->RedrawPair(b, a), nullptr);
    EXPECT_EQ(p->ReblendPair(a, b), nullptr);
    // Comes last because the width no longer matches the element's pixels, which would upset any
    // further drawing.
    c->m_nWidth = 90;   // a pair of different sizes
    EXPECT_STREQ(p->RealignPair(b, c), "Images must all be the same size.");
}

TEST_F(PanoramaTest, NumbersReachTheSourceChain) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 0}});
    CImage* src = m_project.Add(new CImage);
    p->m_listImages[1]->m_pSource = src;
    p->NumberImages();
    // Numbers start at 1, so 0 can stand for an unnumbered image. They are passed on to the source
    // as well as set on the element.
    EXPECT_EQ(p->m_listImages[0]->m_nIndex, 1);
    EXPECT_EQ(src->m_nIndex, 2);
    EXPECT_EQ(src->m_nCount, 2);
    p->ClearNumbers();
    EXPECT_EQ(src->m_nIndex, 0);
    EXPECT_EQ(p->m_listImages[1]->m_nCount, 0);
    p->m_listImages[1]->m_pSource = nullptr;
}

TEST_F(PanoramaTest, CopyRelinksTheSeamsAndDestructionRemovesTheElements) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 3}});
    p->Render();
    // The clone gets its own elements, and their references and seams must point within the clone;
    // a link back to the first chain would dangle once that panorama is deleted.
    auto* q = static_cast<CPanoramaImage*>(p->Clone());
    ASSERT_EQ(q->m_listImages.size(), 2u);
    for (int k = 0; k < 2; k++) {
        CAlignableImage *old = p->m_listImages[k], *e = q->m_listImages[k];
        EXPECT_NE(e, old);
        EXPECT_EQ(e->GetRuntimeClass(), RUNTIME_CLASS(CAlignableFullFilterImage));
        EXPECT_EQ(e->GetName(), "alignable");
        EXPECT_EQ(e->m_nOffsetY, old->m_nOffsetY);
        EXPECT_EQ(e->m_pReference, k ? q->m_listImages[0] : nullptr);
        EXPECT_NE(std::find(Doc()->m_allImages.begin(), Doc()->m_allImages.end(), e), Doc()->m_allImages.end());
    }
    CSeam* s = q->FindSeam(q->m_listImages[0], q->m_listImages[1]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_pPanorama, q);
    EXPECT_EQ(s->m_pOwnerImage, q->m_listImages[1]);
    EXPECT_TRUE(q->m_bRendered);
    EXPECT_TRUE(q->IsDerivedFrom(q->m_listImages[1]));
    EXPECT_FALSE(q->IsDerivedFrom(p->m_listImages[1]));

    // The list is copied because deleting the panorama destroys it. Afterwards the pointers are
    // only compared, never followed.
    const std::vector<CAlignableImage*> chain = q->m_listImages;
    delete q;
    for (CAlignableImage* e : chain)
        EXPECT_EQ(std::find(Doc()->m_allImages.begin(), Doc()->m_allImages.end(), e), Doc()->m_allImages.end());
}

TEST_F(PanoramaTest, OlderNameIsAPanorama) {
    const CRuntimeClass* rc = CRuntimeClass::FromName("CTessalineImage");
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->m_nSchema, 13);
    EXPECT_TRUE(rc->m_bVersionable);
    CObject* obj = rc->CreateObject();
    auto* p = dynamic_cast<CPanoramaImage*>(obj);
    ASSERT_NE(p, nullptr);
    CImage* copy = p->Clone();
    // Cloning keeps the older class rather than turning it into CPanoramaImage.
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CTessalineImage));
    EXPECT_EQ(copy->GetName(), "stitched");
    // Neither object was handed to the project fixture here, so the test deletes both.
    delete copy;
    delete obj;
}

TEST_F(PanoramaTest, ContextMenuOfTheShownPanorama) {
    CPanoramaImage* p = Chain({{0, 0}, {60, 0}});
    // The menu is available before the first render.
    EXPECT_EQ(p->GetViewContextMenu(nullptr, 0, 0, p), 187);
}

}  // namespace
