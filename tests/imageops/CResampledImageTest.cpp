/*
 * Checks how CResampledImage turns a source image into one of another size: pixel values, target
 * size, failures, cloning and the stored record. Most tests build a small source with Source8,
 * wrap it with Resized, call Update(0) and compare the result with numbers worked out by hand.
 * CAllocator's limit is global and simulates a shortage of memory, so it has to be lifted again
 * after use. Messages and progress titles are read back from the test project's host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "imageops/CResampledImage.h"
#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "support/TestProject.h"

namespace {

using Rows = std::vector<std::vector<int>>;

class CResampledImageTest : public ProjectTest {
protected:
    // A test left early by a failed ASSERT or an exception would otherwise pass its limit on to
    // the next test.
    ~CResampledImageTest() override { CAllocator::SetLimit(0); }

    // A plain 24-bit image whose blue and red bytes are the given values
    // (top row first) and whose green bytes are all 77.
    CImage* Source8(const Rows& blue) {
        CImage* p = m_project.Add(new CImage);
        // The size comes from the first row, so there must be at least one row and all must be
        // equally long; blue[y][x] is read unchecked.
        FillImage8(p, int(blue[0].size()), int(blue.size()),
                   [&](int x, int y, int k) { return uint8_t(k == 1 ? 77 : blue[y][x]); });
        p->m_nQuality = 1;   // as read from its file: nothing to improve
        return p;
    }
    CResampledImage* Resized(CImage* pSource, int w, int h, bool bHigh, int mode = 0) {
        return m_project.Add(new CResampledImage(pSource, w, h, bHigh, mode, "resized", 0, 0));
    }
    // Channel k of a 24-bit image, top row first; checks green and the flag bytes.
    Rows Blue8(CImage* p) {
        Rows rows(p->GetHeight(), std::vector<int>(p->GetWidth()));
        for (int y = 0; y < p->GetHeight(); y++) {
            // A display row holds 4 bytes per pixel: blue, green, red and a flag byte. Constant
            // green has to stay 77 through resampling, so weights that do not add up to one show
            // here.
            const uint8_t* row = p->GetDisplayRow(y);
            for (int x = 0; x < p->GetWidth(); x++) {
                rows[y][x] = row[x * 4];
                EXPECT_EQ(row[x * 4 + 1], 77) << x << "," << y;
                EXPECT_EQ(row[x * 4 + 2], row[x * 4]) << x << "," << y;
                EXPECT_EQ(row[x * 4 + 3], 0) << "no pixel is marked as outside";
            }
        }
        return rows;
    }
};

// Identical rows leave the vertical direction without effect, so the expected values can be worked
// out along one row.
const Rows kStripes = {{0, 128, 0, 128, 128}, {0, 128, 0, 128, 128}, {0, 128, 0, 128, 128}};
const Rows kRamp4 = {{0, 10, 20, 30}, {40, 50, 60, 70}, {80, 90, 100, 110}, {120, 130, 140, 150}};
const Rows kCorners = {{0, 100}, {200, 50}};
// Bilinear enlargement of kCorners to 5 x 5: the first and last output
// columns and rows lie beyond the pixel centres and copy or interpolate
// along the edge only.
const Rows kCornersTo5 = {{0, 9, 50, 90, 100},
                          {19, 25, 57, 87, 95},
                          {100, 97, 87, 77, 75},
                          {180, 168, 117, 67, 55},
                          {200, 186, 125, 65, 50}};

TEST_F(CResampledImageTest, ResamplesHandComputedCases) {
    struct Case {
        const char* name;
        bool bHigh;
        Rows source;
        int w, h;
        size_t limit;   // largest single allocation allowed (0: none)
        Rows expected;
    };
    // The halvings work out with weights 3-7-7-3 over 20 inside a row and three weights over 17 at
    // its ends: 0 56 120 gives (7*0 + 7*56 + 3*120) / 17 = 44, and 56 120 40 40 gives 1408 / 20 =
    // 70. Fractions are dropped after each direction: kRamp4 gives 130 / 17 = 7 in its first row,
    // 47 and 87 in the next two, then 639 / 17 = 37 down the column, where one combined step would
    // give 38.
    const Case cases[] = {
        // 5 -> 8 columns (rows 3 -> 8) bilinear: 0 56 120 40 40 120 128 128;
        // halved: 44 70 81 126; halved again: 61 97.
        {"careful 5x3 to 2x2 through an 8x8 intermediate", true, kStripes, 2, 2, 0,
         {{61, 97}, {61, 97}}},
        // Without room for 8x8 (384 bytes): 4x4 gives 16 80 80 128, halved 53 99.
        {"careful gives up a doubling when short of memory", true, kStripes, 2, 2, 383,
         {{53, 99}, {53, 99}}},
        // Without room for 4x4 either: plain bilinear at 2x2 (positions 0.75, 3.25).
        {"careful falls back to plain resampling", true, kStripes, 2, 2, 95,
         {{96, 128}, {96, 128}}},
        // Resampling to 4x4 is a copy; one 7-7-3/17 halving in each direction.
        {"careful 4x4 to 2x2 is one halving", true, kRamp4, 2, 2, 0, {{37, 52}, {96, 111}}},
        // A single output per side averages its two inputs (7-7/14).
        {"careful to one pixel", true, kRamp4, 1, 1, 0, {{73}}},
        {"careful enlargement is plain bilinear", true, kCorners, 5, 5, 0, kCornersTo5},
        {"quick enlargement", false, kCorners, 5, 5, 0, kCornersTo5},
        // Positions 96/128 and 3 + 32/128 across, 32/128 and 1 + 96/128 down.
        {"quick 5x3 to 2x2", false, {{0, 20, 40, 60, 80}, {60, 80, 100, 120, 140}, {120, 140, 160, 180, 200}},
         2, 2, 0, {{30, 80}, {120, 170}}},
        {"quick truncates", false, {{0, 0, 0, 0, 0}, {0, 100, 0, 0, 0}, {0, 0, 0, 0, 0}}, 2, 2, 0,
         {{18, 0}, {18, 0}}},   // 100 * 3/16 = 18.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage* pSource = Source8(c.source);
        CResampledImage* p = Resized(pSource, c.w, c.h, c.bHigh);
        // Set only after both images exist, so that it acts on Update alone. An intermediate takes
        // 6 bytes per pixel: 8 x 8 needs 384 and 4 x 4 needs 96, so limits of 383 and 95 each rule
        // out one more size.
        CAllocator::SetLimit(c.limit);
        p->Update(0);
        CAllocator::SetLimit(0);
        EXPECT_FALSE(p->m_bDirty);
        EXPECT_EQ(p->m_rcComputed, (CPixelRect{0, c.w, 0, c.h}));
        EXPECT_EQ(Blue8(p), c.expected);
    }
}

// Plain resampling at the target size is the last fallback. With its buffer refused too there is
// nothing smaller to try, so here the out-of-memory handler must run.
TEST_F(CResampledImageTest, ReportsExhaustionOnlyWhenEvenPlainResamplingCannotBeHad) {
    CResampledImage* p = Resized(Source8(kStripes), 2, 2, true);
    // Throwing carries control out of Update and back to the test. The handler is a global
    // setting, so the previous one is kept and put back at the end.
    auto previous = CAllocator::SetOutOfMemoryHandler([] { throw std::runtime_error("out of memory"); });
    CAllocator::SetLimit(23);   // the 2x2 store fits, its 24-byte work buffer does not
    EXPECT_THROW(p->Update(0), std::runtime_error);
    CAllocator::SetLimit(0);
    CAllocator::SetOutOfMemoryHandler(previous);
}

// Bilinear weighting alone would give odd results: position 0.75 across and 0.25 down yields (15 +
// 15) * 256 + 1 = 7681. The expected 7680 shows that the lowest bit is cleared.
TEST_F(CResampledImageTest, FortyFiveBitSamplesKeepTheirLowBitClear) {
    Doc()->m_bUse45BitPixels = true;
    CImage* pSource = m_project.Add(new CImage);
    // Odd samples: (20 x + 60 y) * 256 + 1, a plane that bilinear reproduces.
    FillImage16(pSource, 5, 3, [](int x, int y, int) { return uint16_t((20 * x + 60 * y) * 256 + 1); });
    pSource->m_nQuality = 1;
    CResampledImage* p = Resized(pSource, 2, 2, false);
    p->Update(0);
    ASSERT_TRUE(p->Uses48BitStore());
    const int expected[2][2] = {{30 * 256, 80 * 256}, {120 * 256, 170 * 256}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(p->GetRow16(y)[x * 3 + k], expected[y][x]) << x << "," << y;
}

TEST_F(CResampledImageTest, TargetSizeFollowsAspectModeOrBox) {
    struct Case {
        int mode, boxW, boxH, ws, hs, w, h, expectedW, expectedH;
    };
    // Mode 0 keeps the request, mode 1 derives the height from the width and mode 2 the width from
    // the height, rounding by adding half the divisor. A complete box replaces the request: 3000 x
    // 2000 in 500 x 150 allows factors of 1/6 and 0.075, and the smaller one gives 225 x 150.
    const Case cases[] = {
        {0, 0, 0, 640, 480, 123, 45, 123, 45},
        {1, 0, 0, 640, 480, 320, 999, 320, 240},   // floor((480 * 320 + 320) / 640)
        {2, 0, 0, 640, 480, 999, 240, 320, 240},
        {1, 0, 0, 3, 1, 1, 9, 1, 0},               // floor((1 + 1.5) / 3): nothing left
        {0, 100, 100, 400, 300, 7, 7, 100, 75},    // the width limits
        {1, 500, 150, 3000, 2000, 7, 7, 225, 150},  // the height limits; the box wins over the mode
        {0, 1, 0, 400, 300, 7, 7, 7, 7},           // an incomplete box is no box
    };
    for (const Case& c : cases) {
        CResampledImage image(nullptr, c.w, c.h, false, c.mode, "resized", 0, 0);
        image.m_nBoxWidth = c.boxW;
        image.m_nBoxHeight = c.boxH;
        // These carry the request in and the result out.
        int w = c.w, h = c.h;
        image.TargetSize(c.ws, c.hs, w, h);
        EXPECT_EQ(w, c.expectedW) << c.mode << " " << c.ws << "x" << c.hs;
        EXPECT_EQ(h, c.expectedH) << c.mode << " " << c.ws << "x" << c.hs;
    }
}

// Doublings returns the smallest k for which w * 2^k and h * 2^k both reach the source size. For 5
// x 3 to 2 x 2, k = 1 gives 4 x 4, which is too narrow, and k = 2 gives 8 x 8.
TEST(CResampledImageDoublings, IntermediateCoversTheSource) {
    struct Case {
        int ws, hs, w, h, k;
    };
    const Case cases[] = {
        {1000, 800, 250, 200, 2},   // 1000 x 800: resampling is a copy
        {1000, 800, 300, 200, 2},   // 1200 x 800
        {100, 100, 250, 250, 0},    // enlargement: plain bilinear
        {1000, 800, 1000, 100, 3},  // the height decides: 8000 x 800
        {5, 3, 2, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CResampledImage::Doublings(c.ws, c.hs, c.w, c.h), c.k) << c.ws << "x" << c.hs << " to " << c.w << "x" << c.h;
}

// Mode 1 ignores the requested height of 99: the 8 x 6 source at width 4 gives floor((6 * 4 + 4) /
// 8) = 3, and Update stores that as the image's own size.
TEST_F(CResampledImageTest, UpdateAppliesTheAspectRuleToTheCurrentSource) {
    CImage* pSource = Source8(Rows(6, std::vector<int>(8, 40)));
    CResampledImage* p = Resized(pSource, 4, 99, true, 1);
    p->Update(0);
    EXPECT_EQ(p->GetWidth(), 4);
    EXPECT_EQ(p->GetHeight(), 3);
    EXPECT_EQ(Blue8(p), Rows(3, std::vector<int>(4, 40)));
}

TEST_F(CResampledImageTest, NothingToComputeLeavesTheImageEmpty) {
    CImage* pEmpty = m_project.Add(new CImage);
    struct Case {
        const char* name;
        CImage* pSource;
        int w, h;
    };
    const Case cases[] = {
        {"zero width", Source8(kRamp4), 0, 5},
        {"zero height", Source8(kRamp4), 5, 0},
        {"empty source", pEmpty, 3, 3},
    };
    for (const Case& c : cases) {
        CResampledImage* p = Resized(c.pSource, c.w, c.h, true);
        p->Update(0);
        EXPECT_EQ(p->m_pDisplay, nullptr) << c.name;
        EXPECT_TRUE(p->m_rcComputed.IsEmpty()) << c.name;
    }
}

// Here Update returns normally after showing a message. The size is then 0, so the second Update
// has nothing to compute and the message does not appear twice.
TEST_F(CResampledImageTest, AnAbsurdSizeIsReportedAndLeftEmpty) {
    // Height follows width: 200000 x 200000 pixels would need 240 GB.
    CResampledImage* p = Resized(Source8(kRamp4), 200000, 1, true, 1);
    p->Update(0);
    ASSERT_EQ(m_project.m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_project.m_host.m_messages[0].title, "Alert");
    EXPECT_EQ(m_project.m_host.m_messages[0].icon, EMessageIcon::Error);
    EXPECT_EQ(p->GetWidth(), 0);
    EXPECT_EQ(p->m_pDisplay, nullptr);
    p->Update(0);   // nothing more to say
    EXPECT_EQ(m_project.m_host.m_messages.size(), 1u);
}

// Numbers appear when the index lies within the count, as in 2 of 3, but not for 5 of 3 or 0 of 0.
TEST_F(CResampledImageTest, ProgressTitles) {
    struct Case {
        bool bHigh;
        const char* name;
        int index, count;
        const char* title;
    };
    const Case cases[] = {
        {true, "resized", 0, 0, "Resizing"},
        {true, "resized", 2, 3, "Resizing image 2 of 3"},
        {true, "resized", 5, 3, "Resizing"},
        {false, "stitched thumbnail", 0, 0, "Creating stitched thumbnail image"},
        {false, "imported thumbnail", 1, 4, "Creating imported thumbnail image 1 of 4"},
    };
    for (const Case& c : cases) {
        CResampledImage* p = m_project.Add(
            new CResampledImage(Source8(kRamp4), 2, 2, c.bHigh, 0, c.name, c.index, c.count));
        // Emptied so that a title left by an earlier case cannot satisfy the search.
        m_project.m_host.m_titles.clear();
        p->Update(0);
        const auto& titles = m_project.m_host.m_titles;
        EXPECT_NE(std::find(titles.begin(), titles.end(), c.title), titles.end()) << c.title;
        EXPECT_FALSE(p->m_bProgress);
    }
}

// The box is set through fields, not through the constructor, so a clone made from the constructor
// arguments alone would lose it. The source is shared, not copied.
TEST_F(CResampledImageTest, CloneKeepsMethodModeAndBox) {
    CResampledImage* p = Resized(Source8(kRamp4), 2, 2, true, 2);
    p->m_nBoxWidth = 30;
    p->m_nBoxHeight = 20;
    CImage* pClone = m_project.Add(p->Clone());
    ASSERT_TRUE(pClone->IsKindOf(RUNTIME_CLASS(CResampledImage)));
    const CResampledImage* c = static_cast<CResampledImage*>(pClone);
    EXPECT_TRUE(c->m_bHighQuality);
    EXPECT_EQ(c->m_nAspectMode, 2);
    EXPECT_EQ(c->m_nBoxWidth, 30);
    EXPECT_EQ(c->m_nBoxHeight, 20);
    EXPECT_EQ(c->m_pSource, p->m_pSource);
}

TEST_F(CResampledImageTest, ImprovingQualityRecomputes) {
    CResampledImage* p = Resized(Source8(kRamp4), 2, 2, true);
    p->Update(0);
    uint8_t out[4];
    // The point (0.5, 0.5) is the centre of the first pixel, so 37 is the value the careful 4 x 4
    // to 2 x 2 case expects there.
    p->Sample8(0.5f, 0.5f, out);   // sampling asks for quality 1 first
    EXPECT_EQ(p->m_nQuality, 1);
    EXPECT_EQ(out[0], 37);
}

}  // namespace

namespace {

// Reading asks for a CImage and still yields the derived class, because the class name travels in
// the record. The last two fields come back only if the document's file version is at least 2.
TEST_F(CResampledImageTest, RecordRoundTrips) {
    CResampledImage* p = Resized(Source8(kRamp4), 3, 2, true, 2);
    CArchive out(CArchive::store);
    out.m_pDocument = Doc();
    out.WriteObject(p);
    const std::vector<uint8_t>& bytes = out.GetBuffer();
    ASSERT_GE(bytes.size(), 8u);
    // The record ends with the method and the aspect mode, 4 bytes each.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));

    CArchive in(CArchive::load, bytes);
    in.m_pDocument = Doc();
    CObject* pObject = in.ReadObject(RUNTIME_CLASS(CImage));
    ASSERT_NE(pObject, nullptr);
    ASSERT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CResampledImage)));
    const CResampledImage* q = static_cast<CResampledImage*>(pObject);
    EXPECT_TRUE(q->m_bHighQuality);
    EXPECT_EQ(q->m_nAspectMode, 2);
    EXPECT_EQ(q->GetWidth(), 3);
    EXPECT_EQ(q->GetHeight(), 2);
    EXPECT_TRUE(q->m_bDirty);
    EXPECT_TRUE(q->m_bHasRecipe);
    ASSERT_NE(q->m_pSource, nullptr);
    EXPECT_EQ(q->m_pSource->GetWidth(), 4);
    EXPECT_EQ(in.Remaining(), 0u);
    // These objects were never added to the project, so the test deletes them. The list includes
    // the source, which must not be deleted a second time.
    for (CObject* pLoaded : in.GetLoadedObjects()) delete pLoaded;
}

TEST_F(CResampledImageTest, RecordFieldsArePresentFromVersionTwo) {
    struct Case {
        int version;
        int32_t storedFlag;   // written only from version 2
        bool bHigh;
        int mode;
    };
    // A version 1 record ends before the two fields, so they keep false and 0. From version 2 on a
    // flag other than 0 counts as true, as the stored 7 shows.
    const Case cases[] = {{1, 0, false, 0}, {2, 1, true, 1}, {2, 7, true, 2}, {2, 0, false, 0}};
    for (const Case& c : cases) {
        // The image record of the early versions: size, source, kind name,
        // batch numbers, thumbnail, decorations and pixel file.
        CArchive out(CArchive::store);
        // Written by hand in the order Serialize reads it. There is no class tag in front, so the
        // record is read by calling Serialize directly and not through ReadObject.
        out << int32_t(3) << int32_t(2);
        out.WriteObject(nullptr);
        out << std::string("resized") << int32_t(0) << int32_t(0);
        out.WriteObject(nullptr);
        out.WriteCount(0);
        out << std::string();
        if (c.version >= 2) out << c.storedFlag << int32_t(c.mode);

        // Serialize takes the layout from the document's version, so this must be set before
        // reading.
        Doc()->m_nFileVersion = c.version;
        CArchive in(CArchive::load, out.GetBuffer());
        in.m_pDocument = Doc();
        CResampledImage* q = m_project.Add(new CResampledImage);
        q->Serialize(in);
        EXPECT_EQ(in.Remaining(), 0u) << c.version;
        EXPECT_EQ(q->m_bHighQuality, c.bHigh) << c.version;
        EXPECT_EQ(q->m_nAspectMode, c.mode) << c.version;
        EXPECT_TRUE(q->m_bDirty);
    }
}

}  // namespace
