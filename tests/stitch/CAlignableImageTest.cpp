/*
 * Checks the arithmetic and the stored form of images aligned in a chain, where an image points to
 * its reference and holds an offset from it. The images are set up through their fields alone,
 * with no pixels loaded. The record tests pass bytes through an in-memory CArchive, which needs
 * the document attached because the layout read depends on its file version. In the grid tests the
 * measuring rectangles hang on the reference, while BuildGrid is called on the dependent image and
 * leaves the nodes there, so both images and their link must be in place before the call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/decorations/CAlignRect.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "project/CPanoramaDoc.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "support/CScriptedHost.h"

namespace {

TEST(CAlignableImage, WeightTables) {
    CAlignableImage img;
    // The makers share one signature, so a pointer to member lets one loop drive them. Entry i is
    // the value at the pixel's centre, i + 0.5: a rising ramp over 0..4 starts at 0.5 / 4 = 0.125,
    // and a tent over 0..4, with its peak at 2, starts at 0.5 / 2 = 0.25.
    struct FloatCase { const float* (CAlignableImage::*make)(int, float, float); float a, b; std::vector<float> w; };
    const FloatCase floats[] = {
        {&CAlignableImage::MakeTentWeights, 0, 4, {0.25f, 0.75f, 0.75f, 0.25f}},
        {&CAlignableImage::MakeRowTentWeights, 0, 4, {0.25f, 0.75f, 0.75f, 0.25f}},
        {&CAlignableImage::MakeRisingRamp, 0, 4, {0.125f, 0.375f, 0.625f, 0.875f}},
        {&CAlignableImage::MakeFallingRamp, 0, 4, {0.875f, 0.625f, 0.375f, 0.125f}},
        // A band inside the table: entries outside it are clamped.
        {&CAlignableImage::MakeRisingRamp, 1, 3, {0, 0.25f, 0.75f, 1}},
        {&CAlignableImage::MakeTentWeights, 1, 3, {0, 0.5f, 0.5f, 0}},
        {&CAlignableImage::MakeTentWeights, -10000, 10000, {0.99995f, 0.99985f, 0.99975f, 0.99965f}},
    };
    for (const FloatCase& c : floats) {
        const float* w = (img.*c.make)(4, c.a, c.b);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(w[i], c.w[i]) << c.a << ".." << c.b << " " << i;
    }
    // Integer forms of the same tables in units of 1/128: 0.25 becomes 32 and 0.125 becomes 16.
    struct IntCase { const int* (CAlignableImage::*make)(int, float, float); std::vector<int> w; };
    const IntCase ints[] = {
        {&CAlignableImage::MakeTentWeights128, {32, 96, 96, 32}},
        {&CAlignableImage::MakeRisingRamp128, {16, 48, 80, 112}},
        {&CAlignableImage::MakeFallingRamp128, {112, 80, 48, 16}},
    };
    for (const IntCase& c : ints) {
        const int* w = (img.*c.make)(4, 0, 4);
        EXPECT_EQ(std::vector<int>(w, w + 4), c.w);
    }
}

TEST(CAlignableImage, OverlapSizes) {
    CAlignableFullFilterImage ref, img;
    ref.m_nWidth = 120;
    ref.m_nHeight = 80;
    img.m_nWidth = 100;
    img.m_nHeight = 80;
    img.m_pReference = &ref;
    struct Case { int dx, dy, w, h; };
    // The overlap runs from the larger of the two starts to the smaller of the two ends. With dx =
    // 30 that is 30..120, or 90 columns; with dx = -20 it is 0..80; with dx = 10 the image ends at
    // 110, inside the reference, and keeps its full 100.
    for (Case c : {Case{30, 0, 90, 80}, Case{-20, -5, 80, 75}, Case{10, 6, 100, 74}, Case{0, 0, 100, 80}}) {
        img.m_nOffsetX = c.dx;
        img.m_nOffsetY = c.dy;
        EXPECT_EQ(img.GetOverlapWidth(), c.w) << c.dx;
        EXPECT_EQ(img.GetOverlapHeight(), c.h) << c.dy;
    }
}

TEST(CAlignableImage, SetReferenceNeedsTheSameClass) {
    CScriptedHost host;
    CHost::Set(&host);
    CAlignableFullFilterImage curved, other;
    CAlignableFlatSourceImage flat;
    other.SetReference(&curved);
    EXPECT_EQ(other.m_pReference, &curved);
    EXPECT_TRUE(host.m_messages.empty());

    // A refused reference leaves the pointer null and is reported through the host, which is why a
    // scripted host is installed first.
    flat.SetReference(&curved);
    EXPECT_EQ(flat.m_pReference, nullptr);
    ASSERT_EQ(host.m_messages.size(), 1u);
    EXPECT_EQ(host.m_messages[0].text, "Reference image must be same class.");
    EXPECT_EQ(host.m_messages[0].title, "Alert");
    EXPECT_EQ(host.m_messages[0].icon, EMessageIcon::Error);

    other.SetReference(nullptr);
    EXPECT_EQ(other.m_pReference, nullptr);
    // The host is a local of this test, so it must be uninstalled before it goes out of scope or
    // the global pointer would dangle.
    CHost::Set(nullptr);
}

// Strictly below: a side of exactly 1024 gives 512, while 1025 gives 1024. Either width or height
// may be the largest side.
TEST(CAlignableImage, BaseSizeIsThePowerOfTwoBelowTheLargestSide) {
    struct Case { int w, h, expected; };
    for (Case c : {Case{1025, 768, 1024}, Case{1024, 768, 512}, Case{768, 1025, 1024}, Case{3, 2, 2},
                   Case{4000, 3000, 2048}}) {
        EXPECT_EQ(CAlignableFullFilterImage::BaseSize(c.w, c.h, c.w, c.h), c.expected) << c.w;
    }
    // The largest side is taken over both sizes passed: 1100 decides here, although 600 alone
    // would give 512.
    EXPECT_EQ(CAlignableFullFilterImage::BaseSize(600, 400, 1100, 400), 1024);
}

// An image without a reference starts the chain, so Align discards whatever offset it had.
TEST(CAlignableImage, FirstImageAlignsToTheOrigin) {
    CAlignableFullFilterImage img;
    img.m_nOffsetX = 5;
    img.m_nOffsetY = -3;
    img.Align();
    EXPECT_EQ(img.m_nOffsetX, 0);
    EXPECT_EQ(img.m_nOffsetY, 0);
}

// ---- records -----------------------------------------------------------------

struct RecordFixture : ::testing::Test {
    CPanoramaDoc doc;

    std::vector<uint8_t> Store(CObject& obj) {
        CArchive ar(CArchive::store);
        ar.m_pDocument = &doc;
        ar.WriteObject(&obj);
        return ar.GetBuffer();
    }
    // The object is created by the archive, and the caller has to delete it.
    CObject* Load(const std::vector<uint8_t>& bytes) {
        CArchive ar(CArchive::load, bytes);
        ar.m_pDocument = &doc;
        return ar.ReadObject(RUNTIME_CLASS(CAlignableImage));
    }
};

TEST_F(RecordFixture, ChainElementsRoundTrip) {
    CAlignableFlatSourceImage ref, img;
    // The reference is stored inside the element's own record, so loading creates a second new
    // object, which the test must free as well.
    img.m_pReference = &ref;
    img.m_nOffsetX = 321;
    img.m_nOffsetY = -7;
    img.m_bAutoExposure = true;
    img.m_bCenterWeighted = true;
    img.m_fFocalLength = 1234.5f;
    img.m_fGainRatio = 1.25f;
    img.m_fReferenceGain = 0.5f;
    img.m_fGain = 1.5f;
    img.m_nMaxDimension = 3000;
    img.m_nGridSpacing = 12;
    std::vector<uint8_t> bytes = Store(img);
    auto* pLoaded = dynamic_cast<CAlignableFlatSourceImage*>(Load(bytes));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_nOffsetX, 321);
    EXPECT_EQ(pLoaded->m_nOffsetY, -7);
    EXPECT_TRUE(pLoaded->m_bAutoExposure);
    EXPECT_TRUE(pLoaded->m_bCenterWeighted);
    EXPECT_EQ(pLoaded->m_fFocalLength, 1234.5f);
    EXPECT_EQ(pLoaded->m_fWarpedFocalLength, 1234.5f);   // the first compute warps without a discard
    EXPECT_EQ(pLoaded->m_fGainRatio, 1.25f);
    EXPECT_EQ(pLoaded->m_fReferenceGain, 0.5f);
    EXPECT_EQ(pLoaded->m_fGain, 1.5f);
    EXPECT_EQ(pLoaded->m_nMaxDimension, 3000);
    EXPECT_EQ(pLoaded->m_nGridSpacing, 12);
    EXPECT_TRUE(pLoaded->m_bDirty);
    ASSERT_NE(pLoaded->m_pReference, nullptr);
    EXPECT_EQ(pLoaded->m_pReference->GetRuntimeClass(), RUNTIME_CLASS(CAlignableFlatSourceImage));
    // The reference goes first because it is reached through the element.
    delete pLoaded->m_pReference;
    delete pLoaded;
}

// The bytes of a curved-film element whose grid part is replaced by `grid`.
std::vector<uint8_t> WithGrid(CPanoramaDoc& doc, const std::vector<int32_t>& counts,
                              const std::vector<double>& nodes) {
    CAlignableFullFilterImage img;
    img.m_fGainRatio = 2.0f;
    CArchive ar(CArchive::store);
    ar.m_pDocument = &doc;
    // The qualified call writes the base class part only, leaving out the grid part that the
    // override would add. The counts (columns, rows, spacing) and the nodes then take its place,
    // so a test can supply sizes that do not fit the data.
    img.CAlignableImage::Serialize(ar);
    for (int32_t v : counts) ar << v;
    for (double v : nodes) ar << v;
    return ar.GetBuffer();
}

TEST_F(RecordFixture, GridFoundInAFileIsRead) {
    // Six nodes of two doubles, row by row, dx before dy: node (r, c) starts at value 2 (3 r + c)
    // + 1, so node (1, 1) has dx = 9.
    std::vector<uint8_t> bytes = WithGrid(doc, {3, 2, 8}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    CAlignableFullFilterImage img;
    CArchive ar(CArchive::load, bytes);
    ar.m_pDocument = &doc;
    img.Serialize(ar);
    ASSERT_EQ(img.m_nGridColumns, 3);
    ASSERT_EQ(img.m_nGridRows, 2);
    EXPECT_EQ(img.m_nGridSpacing, 8);
    EXPECT_EQ(img.m_ppGrid[0][0].dx, 1);
    EXPECT_EQ(img.m_ppGrid[0][2].dy, 6);
    EXPECT_EQ(img.m_ppGrid[1][1].dx, 9);
    EXPECT_EQ(img.m_ppGrid[1][2].dy, 12);
    EXPECT_EQ(img.m_fGainRatio, 2.0f);
    EXPECT_EQ(ar.Remaining(), 0u);
}

TEST_F(RecordFixture, VersionOneFilesHaveNoRatioAndNoGrid) {
    // A version 1 record: the image's early fields, then the chain fields
    // without the gain ratio and without the grid part.
    CArchive out(CArchive::store);
    // The order and the width of these writes are the format itself; a field added, dropped or
    // resized shifts everything after it.
    out << int32_t(10) << int32_t(8);
    out.WriteObject(nullptr);
    out << std::string("alignable") << int32_t(0) << int32_t(0);
    out.WriteObject(nullptr);
    out.WriteCount(0);
    out << std::string("");
    out << int32_t(40) << int32_t(-2);
    out.WriteFlag(true);
    out.WriteFlag(false);
    out << 500.0f << 1.0f << 1.1f << int32_t(10);
    out.WriteObject(nullptr);
    // The version must be set before Serialize runs, since the reader takes it from the document
    // and not from the record.
    doc.m_nFileVersion = 1;
    CAlignableFullFilterImage img;
    CArchive ar(CArchive::load, out.GetBuffer());
    ar.m_pDocument = &doc;
    img.Serialize(ar);
    EXPECT_EQ(img.m_nOffsetX, 40);
    EXPECT_EQ(img.m_nOffsetY, -2);
    EXPECT_EQ(img.m_fGain, 1.1f);
    // -1 marks a ratio that the file did not hold.
    EXPECT_EQ(img.m_fGainRatio, -1.0f);
    EXPECT_EQ(img.m_nGridSpacing, 10);
    EXPECT_EQ(ar.Remaining(), 0u);
}

TEST_F(RecordFixture, DamagedGridSizesAreRefusedBeforeAllocating) {
    // Four doubles follow the counts in each case. That is just enough for the 2 x 1 grid, so only
    // its zero spacing can cause the refusal. In the last case 0x40000000 x 4 is 2^32 nodes, a
    // count that becomes 0 in 32 bits and would seem to fit.
    const std::vector<int32_t> bad[] = {
        {1000000, 1000000, 10},   // far more nodes than the file holds
        {-3, 2, 10},
        {2, 1, 0},                // a grid without spacing
        {0x40000000, 4, 10},      // node bytes overflow 32 bits
    };
    for (const auto& counts : bad) {
        std::vector<uint8_t> bytes = WithGrid(doc, counts, {1, 2, 3, 4});
        CAlignableFullFilterImage img;
        CArchive ar(CArchive::load, bytes);
        ar.m_pDocument = &doc;
        EXPECT_THROW(img.Serialize(ar), CArchiveException) << counts[0];
        EXPECT_EQ(img.m_ppGrid, nullptr);
    }
}

// ---- grid --------------------------------------------------------------------

struct GridFixture : ::testing::Test {
    // Declared before the images so that it is destroyed after them; both hold a pointer to it.
    CPanoramaDoc doc;
    CAlignableFullFilterImage ref, img;
    void SetUp() override {
        for (CAlignableFullFilterImage* p : {&ref, &img}) {
            p->m_pDoc = &doc;
            p->m_nWidth = 100;
            p->m_nHeight = 50;
        }
        img.m_pReference = &ref;
        img.m_nOffsetX = 60;   // overlap 40 x 50: 5 x 6 nodes at spacing 10
    }
    void TearDown() override {
        // AddRect allocates the rectangles and the fixture frees them here; clearing the list
        // afterwards leaves no stale pointers in the reference.
        for (CDecoration* d : ref.m_decorations) delete d;
        ref.m_decorations.clear();
    }
    // A rectangle centred at (cx, cy) in reference coordinates.
    void AddRect(int cx, int cy, int ox, int oy) {
        // Ten pixels square, so the centre falls exactly on (cx, cy). Grid nodes count from the
        // overlap's corner instead: with the offset of 60, a centre at x = 80 lies at grid x = 20.
        auto* p = new CAlignRect(CRect{cx - 5, cy - 5, cx + 5, cy + 5});
        p->m_nDx = ox;
        p->m_nDy = oy;
        ref.m_decorations.push_back(p);
    }
};

TEST_F(GridFixture, NoRectanglesNoGrid) {
    img.BuildGrid();
    EXPECT_EQ(img.m_ppGrid, nullptr);
    EXPECT_EQ(img.m_nGridColumns, 0);
}

TEST_F(GridFixture, OneRectangleGivesTheWholeGridItsNegatedDisplacement) {
    AddRect(80, 20, 3, -2);
    img.BuildGrid();
    ASSERT_EQ(img.m_nGridColumns, 5);
    ASSERT_EQ(img.m_nGridRows, 6);
    // With a single rectangle the weight cancels out, so distance plays no part and the far
    // corners get the same value as the nearest node.
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 5; c++) {
            EXPECT_DOUBLE_EQ(img.m_ppGrid[r][c].dx, -3);
            EXPECT_DOUBLE_EQ(img.m_ppGrid[r][c].dy, 2);
        }
}

TEST_F(GridFixture, InverseDistanceWeights) {
    doc.m_nGridSpacing = 10;
    AddRect(60, 0, 2, 0);    // centred on node (0, 0)
    AddRect(100, 0, -2, 4);  // centred on node (0, 4)
    img.BuildGrid();
    EXPECT_EQ(img.m_nGridSpacing, 10);
    struct Case { int r, c; double dx, dy; };
    // Node (0, 1) at x = 70: distances 10 and 30, weights 900 : 100.
    const Case cases[] = {{0, 0, -2, 0}, {0, 4, 2, -4}, {0, 2, 0, -2}, {0, 1, -1.6, -0.4}};
    // Weights fall with the squared distance, and for two rectangles each weighs as much as the
    // other's squared distance. Node (0, 1) gets dx = -(900 x 2 - 100 x 2) / 1000 = -1.6 and dy =
    // -(100 x 4) / 1000 = -0.4. Node (0, 2) is 20 from both, so it gets the plain mean. On a
    // centre the distance is zero, and that rectangle alone must decide without a division by
    // zero.
    for (const Case& c : cases) {
        EXPECT_NEAR(img.m_ppGrid[c.r][c.c].dx, c.dx, 1e-12) << c.r << "," << c.c;
        EXPECT_NEAR(img.m_ppGrid[c.r][c.c].dy, c.dy, 1e-12) << c.r << "," << c.c;
    }
    // Node (2, 1) at (70, 20): d1 = 100 + 400, d2 = 900 + 400.
    const double w1 = 1300, w2 = 500;
    EXPECT_NEAR(img.m_ppGrid[2][1].dx, -(w1 * 2 + w2 * -2) / (w1 + w2), 1e-12);
    EXPECT_NEAR(img.m_ppGrid[2][1].dy, -(w2 * 4) / (w1 + w2), 1e-12);
    // Interpolation between nodes: halfway between (0, 0) and (0, 1).
    double Dx, Dy;
    // The position is in pixels from the overlap's corner, not in nodes: x = 5 is half of the
    // spacing of 10, giving dx = (-2 - 1.6) / 2 = -1.8.
    img.GridDisplacement(5, 0, Dx, Dy);
    EXPECT_NEAR(Dx, -1.8, 1e-12);
    EXPECT_NEAR(Dy, -0.2, 1e-12);
    img.ClearFineTune(nullptr);
}

TEST_F(GridFixture, TwoCentresOnOneNodeShareIt) {
    // Both centres are at distance zero from node (1, 1), where neither can win alone; the node
    // takes the negated mean, -(2 + 4) / 2 = -3 and -(0 + 2) / 2 = -1.
    AddRect(70, 10, 2, 0);
    AddRect(70, 10, 4, 2);
    img.BuildGrid();
    EXPECT_DOUBLE_EQ(img.m_ppGrid[1][1].dx, -3);
    EXPECT_DOUBLE_EQ(img.m_ppGrid[1][1].dy, -1);
}

TEST_F(GridFixture, WindowHoldsTheTenNearestRowsOfRectangles) {
    // Twelve rectangles down the overlap; for the last grid row the window
    // starts past the two topmost ones, which then carry no weight.
    img.m_nOffsetX = 90;  // overlap 10 x 50; window radius 5 pixels
    // Centres at y = 0, 4, ... 44. The two topmost carry 100 instead of 1, so even a small weight
    // for either would visibly move row 5 away from -1.
    for (int k = 0; k < 12; k++) AddRect(95, k * 4, k < 2 ? 100 : 1, 0);
    img.BuildGrid();
    ASSERT_EQ(img.m_nGridRows, 6);
    // Row 5 (y = 50): the window is the last ten rectangles, all with ox = 1.
    EXPECT_DOUBLE_EQ(img.m_ppGrid[5][0].dx, -1);
    // Row 0 (y = 0) sees the first ones, dominated by the one on its row.
    EXPECT_LT(img.m_ppGrid[0][0].dx, -50);
}

}  // namespace
