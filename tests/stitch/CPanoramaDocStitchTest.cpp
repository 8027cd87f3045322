#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "PanoramaViews.h"
#include "platform/CAllocator.h"
#include "platform/CThreadCount.h"
#include "project/CVistaloomApp.h"
#include "imageops/CCropImage.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"
#include "support/TestProject.h"

namespace {

// A project with views imported from files at a known focal length.
class StitchFromFiles : public ProjectTest {
protected:
    void SetUp() override {
        if (!CGlowPicture::Get()) GTEST_SKIP() << "the wallpaper photograph is not installed";
    }
    // Imports the views and sets the lens so that the focal length is views.f pixels.
    void Import(const CViewSet& views, const std::string& ext = "tif") {
        m_views = views;
        m_strProject = m_project.SetProjectPath();
        std::vector<std::string> paths = views.Write(m_project.TempDir(), ext);
        ASSERT_EQ(paths.size(), views.cx.size());
        Doc()->m_nFilmWidth = 36;
        Doc()->m_nFilmHeight = 24;
        Doc()->m_dFocalLength = views.f * 36 / std::max(views.width, views.height);
        m_project.m_host.m_dialogResults.push_back(paths);
        Doc()->ImportImages();
        ASSERT_EQ(Doc()->m_importedImages.size(), paths.size());
    }
    // Each photograph trimmed as-is into the working list, as a user would.
    void TrimAsIs() {
        for (CImage* photo : CImageList(Doc()->m_importedImages)) {
            CCropImage* t = CCropImage::CreateTrimmed(Doc(), photo, 0);
            ASSERT_TRUE(t->Approve());
            Doc()->AddImage(t, Doc()->m_workingImages);
            m_trimmed.push_back(t);
        }
    }
    CPanoramaImage* StitchAll() { return Doc()->Stitch(m_trimmed.empty() ? Doc()->m_importedImages : m_trimmed); }

    // Peak signal-to-noise ratio of the canvas against the picture it was
    // cut from, over data pixels at least `margin` from the canvas edges.
    double Psnr(CPanoramaImage* p, int margin) {
        const CGlowPicture* pic = CGlowPicture::Get();
        const CAlignableImage* e0 = p->m_listImages.front();
        const int Wp = const_cast<CAlignableImage*>(e0)->GetOutputWidth();
        const CPoint o = p->GetImageOrigin(e0);
        double sum = 0;
        long n = 0;
        for (int y = margin; y < p->GetHeight() - margin; y++) {
            const uint8_t* row = p->GetDisplayRow(y);
            for (int x = margin; x < p->GetWidth() - margin; x++) {
                const uint8_t* px = row + 4 * x;
                if (NearNoData(p, x, y, 2)) continue;
                const double X = m_views.cx[0] + (x + 0.5 - o.x - Wp * 0.5);
                const double Y = m_views.cy[0] + (y + 0.5 - o.y - m_views.height * 0.5);
                for (int k = 0; k < 3; k++) {
                    const double d = px[k] - pic->Sample(X, Y, k);
                    sum += d * d;
                    n++;
                }
            }
        }
        EXPECT_GT(n, 0);
        return 10 * std::log10(255.0 * 255.0 / (sum / std::max(n, 1L)));
    }

    // Pixels beside the warped pictures' curved edges mix in the background.
    static bool NearNoData(CPanoramaImage* p, int x, int y, int r) {
        for (int j = -r; j <= r; j++) {
            const uint8_t* row = p->GetDisplayRow(y + j);
            if (!row) return true;
            for (int i = -r; i <= r; i++)
                if (x + i < 0 || x + i >= p->GetWidth() || (row[4 * (x + i) + 3] & 1)) return true;
        }
        return false;
    }

    CViewSet m_views;
    std::string m_strProject;
    CImageList m_trimmed;
};

TEST_F(StitchFromFiles, ReproducesTheOffsetsAndThePicture) {
    Import(CViewSet::Make(5, 240, 180, 250, 130));
    TrimAsIs();
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_listImages.size(), 5u);
    EXPECT_FLOAT_EQ(p->m_fFocalLength, 250.0f);
    for (int k = 1; k < 5; k++) {
        const CAlignableImage* e = p->m_listImages[k];
        EXPECT_NEAR(e->m_nOffsetX, m_views.Dx(k), 1) << k;
        EXPECT_NEAR(e->m_nOffsetY, m_views.Dy(k), 1) << k;
    }
    // The canvas holds every element at non-negative coordinates, the
    // highest one touching the top.
    int top = 1 << 30;
    for (CAlignableImage* e : p->m_listImages) top = std::min(top, p->GetImageOrigin(e).y);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(p->m_decorations.size(), 4u);
    EXPECT_EQ(p->GetName(), "stitched");
    // Against the picture the views were cut from, away from the warped
    // pictures' edges: two bilinear resamplings (rendering the views, warping
    // them), 7-bit warp positions, 8-bit rounding and gains within 1 % keep a
    // correct stitch near 39 dB; 35 dB leaves room for those and still fails
    // a layout off by one pixel anywhere (that reads about 30 dB or less,
    // checked next), or a band blended across misaligned images.
    const double psnr = Psnr(p, 4);
    EXPECT_GT(psnr, 35.0);
    m_views.cx[0] += 1;
    EXPECT_LT(Psnr(p, 4), psnr - 4);
    EXPECT_EQ(Doc()->m_workingImages.back(), p);
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(StitchFromFiles, SavedAndReopenedGivesTheSamePixels) {
    Import(CViewSet::Make(4, 200, 150, 220, 110, true));
    TrimAsIs();
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    const int W = p->GetWidth(), H = p->GetHeight();
    std::vector<uint8_t> before;
    for (int y = 0; y < H; y++) before.insert(before.end(), p->GetDisplayRow(y), p->GetDisplayRow(y) + 4 * W);
    ASSERT_TRUE(Doc()->OnSaveDocument(m_strProject));
    ASSERT_FALSE(p->m_strPixelFile.empty());

    for (bool fromRecipe : {false, true}) {
        CPanoramaDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(m_strProject));
        ASSERT_EQ(doc.m_workingImages.size(), 5u);   // four trimmed photographs and the panorama
        auto* q = dynamic_cast<CPanoramaImage*>(doc.m_workingImages.back());
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->m_listImages.size(), 4u);
        EXPECT_TRUE(q->m_bDirty);
        if (fromRecipe) q->m_strPixelFile.clear();   // computed again from the chain
        q->Update(0);
        EXPECT_TRUE(q->m_bRendered);
        ASSERT_EQ(q->GetWidth(), W);
        ASSERT_EQ(q->GetHeight(), H);
        std::vector<uint8_t> after;
        for (int y = 0; y < H; y++) after.insert(after.end(), q->GetDisplayRow(y), q->GetDisplayRow(y) + 4 * W);
        size_t firstDiff = 0;
        while (firstDiff < before.size() && before[firstDiff] == after[firstDiff]) firstDiff++;
        EXPECT_EQ(firstDiff, before.size()) << (fromRecipe ? "from the recipe" : "from the pixel file") << " "
                                            << int(before[firstDiff]) << " " << int(after[firstDiff]);
        // Seams come back linked to the reopened chain.
        CSeam* s = q->FindSeam(q->m_listImages[0], q->m_listImages[1]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_pPanorama, q);
        EXPECT_EQ(s->m_pOwnerImage, q->m_listImages[1]);
    }
}

TEST_F(StitchFromFiles, EscapeLeavesNoPanorama) {
    Import(CViewSet::Make(3, 160, 120, 170, 80));
    const size_t before = Doc()->m_allImages.size();
    // Early enough for a stitch of few polls (on many threads it waits for few).
    m_project.m_host.m_nEscapeAfterPolls = m_project.m_host.m_nPolls + 5;
    CPanoramaImage* p = StitchAll();
    EXPECT_EQ(CVistaloomApp::Get()->m_nAbortRequest, 2);
    CVistaloomApp::Get()->m_nAbortRequest = 0;
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(Doc()->m_workingImages.empty());
    EXPECT_EQ(Doc()->m_allImages.size(), before);   // the elements went with it

    // An interrupt still pending from elsewhere also discards the stitch.
    m_project.m_host.m_nEscapeAfterPolls = -1;
    m_project.m_host.m_keys.clear();
    CVistaloomApp::Get()->m_nAbortRequest = 1;
    EXPECT_EQ(StitchAll(), nullptr);
    CVistaloomApp::Get()->m_nAbortRequest = 0;
    EXPECT_TRUE(Doc()->m_workingImages.empty());
    EXPECT_EQ(Doc()->m_allImages.size(), before);
    // Without a request the same photographs stitch.
    EXPECT_NE(StitchAll(), nullptr);
}

TEST_F(StitchFromFiles, ProblemsAreShown) {
    Import(CViewSet::Make(3, 160, 120, 170, 80));
    EXPECT_EQ(Doc()->Stitch({Doc()->m_importedImages[0]}), nullptr);
    EXPECT_TRUE(m_project.m_host.HasMessage("You must select at least two images to stitch."));
    EXPECT_EQ(Doc()->m_allImages.size(), 3u);
    // Sources of two sizes: the message, and the panorama is kept.
    CImage* small = m_project.Add(new CImage);
    FillImage8(small, 100, 120, [](int, int, int) { return uint8_t(9); });
    CPanoramaImage* p = Doc()->Stitch({Doc()->m_importedImages[0], small});
    EXPECT_TRUE(m_project.m_host.HasMessage("Images must all be the same size."));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->m_bRendered);
    EXPECT_EQ(Doc()->m_workingImages.back(), p);
}

TEST_F(StitchFromFiles, RestitchSwitchesTheFilmPlaneAndResetsSeams) {
    Import(CViewSet::Make(3, 160, 120, 170, 80));
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    CSeam* s = p->FindSeam(p->m_listImages[0], p->m_listImages[1]);
    ASSERT_NE(s, nullptr);
    const int x = s->m_x, cx = s->m_cx;
    std::vector<CPoint> offsets;
    for (CAlignableImage* e : p->m_listImages) offsets.push_back({e->m_nOffsetX, e->m_nOffsetY});
    s->SetPosition(x + 7, s->m_y);
    ASSERT_EQ(p->Stitch(), nullptr);
    s = p->FindSeam(p->m_listImages[0], p->m_listImages[1]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_x, x);
    EXPECT_EQ(s->m_cx, cx);

    for (int plane : {1, 0}) {
        Doc()->m_nFilmPlane = plane;
        const size_t projectImages = Doc()->m_allImages.size(), liveImages = CImage::LiveImages().size();
        EXPECT_EQ(p->Restitch(), nullptr);
        ASSERT_EQ(p->m_listImages.size(), 3u);
        for (int k = 0; k < 3; k++) {
            CAlignableImage* e = p->m_listImages[k];
            EXPECT_EQ(e->GetRuntimeClass(), plane ? RUNTIME_CLASS(CAlignableFullFilterImage)
                                                  : RUNTIME_CLASS(CAlignableFlatSourceImage));
            EXPECT_EQ(e->GetName(), plane ? "alignable" : "warped");
            EXPECT_EQ(e->m_pSource, Doc()->m_importedImages[k]);
            EXPECT_EQ(e->m_pReference, k ? p->m_listImages[k - 1] : nullptr);
        }
        // The old elements left the project and were deleted (a new element
        // may live at a freed one's address, so addresses prove nothing):
        // the project's elements are the new chain's, no more images live.
        const auto& chain = p->m_listImages;
        for (CImage* img : Doc()->m_allImages) {
            if (!dynamic_cast<CAlignableImage*>(img)) continue;
            EXPECT_NE(std::find(chain.begin(), chain.end(), img), chain.end()) << img->GetName();
        }
        EXPECT_EQ(Doc()->m_allImages.size(), projectImages);
        EXPECT_EQ(CImage::LiveImages().size(), liveImages);
        EXPECT_EQ(p->m_bCurvedFilm, plane);
        EXPECT_TRUE(p->m_bRendered);
        EXPECT_EQ(p->m_decorations.size(), 2u);
    }
    // Flat again: the first stitch is found again.
    for (int k = 1; k < 3; k++)
        EXPECT_EQ(CPoint({p->m_listImages[k]->m_nOffsetX, p->m_listImages[k]->m_nOffsetY}), offsets[k]);
}

// Escape pressed during the panorama's own long operations: fine tuning all
// pairs is interrupted (the tiles found so far are kept, later pairs keep
// theirs), re-stitching and both focal-length estimates are cancelled.
TEST_F(StitchFromFiles, EscapeStopsThePanoramasLongOperations) {
    Import(CViewSet::Make(3, 160, 120, 170, 80));
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    p->FineTuneAll();
    const int tuned1 = p->FineTuneRectCount(1), tuned2 = p->FineTuneRectCount(2);
    ASSERT_GT(tuned1, 0);
    ASSERT_GT(tuned2, 0);
    CAlignableImage* second = p->m_listImages[1];
    CAlignImage pair(Doc(), p->m_listImages[0], second, second->m_nOffsetX, second->m_nOffsetY);
    const double mm = Doc()->m_dFocalLength;
    struct Case {
        const char* name;
        int request;
        std::function<bool()> stopped;   // runs the operation: did it stop as it should?
    };
    const Case cases[] = {
        // In chain order (on more threads the pairs tuned side by side are all interrupted).
        {"fine tune all", 1,
         [&] {
             CThreadCount::Set(1);
             p->FineTuneAll();
             CThreadCount::Set(0);
             return p->FineTuneRectCount(1) < tuned1 && p->FineTuneRectCount(2) == tuned2;
         }},
        {"focal length of the panorama", 2, [&] { return p->EstimateFocalLength(float(mm)) == 0; }},
        {"focal length of a pair", 2, [&] { return Doc()->ComputeFocalLength(mm, &pair) == 0; }},
        // Stopped before the seams are made again.
        {"re-stitch", 2, [&] { return p->Restitch() == nullptr && p->m_decorations.empty(); }},
    };
    for (const Case& c : cases) {
        m_project.m_host.m_nEscapeAfterPolls = m_project.m_host.m_nPolls + 2;
        EXPECT_TRUE(c.stopped()) << c.name;
        EXPECT_EQ(CVistaloomApp::Get()->m_nAbortRequest, c.request) << c.name;
        CVistaloomApp::Get()->OnIdle(0);   // the request ends with the operation
    }
}

TEST_F(StitchFromFiles, FortyFiveBitPixelsStitchAlike) {
    Import(CViewSet::Make(3, 160, 120, 170, 80));
    Doc()->m_bUse45BitPixels = true;   // (the first import chose 24-bit for 8-bit files)
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_pPixels, nullptr);
    EXPECT_EQ(p->m_listImages[1]->m_nOffsetX, m_views.Dx(1));
    EXPECT_EQ(p->m_listImages[1]->m_nOffsetY, m_views.Dy(1));
    // A pixel inside the first picture is data; the corner left of the
    // lower first picture is a hole.
    const CPoint o = p->GetImageOrigin(p->m_listImages[0]);
    EXPECT_EQ(p->GetRow16(o.y + 60)[3 * 20] & 1, 0);
    if (o.y > 0) {
        EXPECT_EQ(p->GetRow16(0)[0] & 1, 1);
    }
}

TEST_F(StitchFromFiles, FineTuningAllPairsAndClearingIt) {
    Import(CViewSet::Make(3, 160, 120, 170, 80));
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FineTuneRectCount(1), 0);
    p->FineTuneAll();
    EXPECT_GT(p->FineTuneRectCount(1), 0);
    EXPECT_GT(p->FineTuneRectCount(2), 0);
    auto* e = dynamic_cast<CAlignableFullFilterImage*>(p->m_listImages[1]);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->m_ppGrid, nullptr);
    // A realigned pair loses its seams until the next render.
    EXPECT_EQ(p->RealignPair(p->m_listImages[0], p->m_listImages[1]), nullptr);
    EXPECT_TRUE(p->m_decorations.empty());
    p->Render();
    EXPECT_EQ(p->m_decorations.size(), 2u);
    p->ClearFineTuneAll();
    EXPECT_EQ(p->FineTuneRectCount(1), 0);
    EXPECT_EQ(p->FineTuneRectCount(2), 0);
    EXPECT_EQ(e->m_ppGrid, nullptr);
}

TEST_F(StitchFromFiles, PairBeingEditedIsNotSwappedOut) {
    Import(CViewSet::Make(2, 160, 120, 170, 80));
    CPanoramaImage* p = StitchAll();
    ASSERT_NE(p, nullptr);
    auto* pair = m_project.Add(new CAlignImage(Doc(), p->m_listImages[0], p->m_listImages[1], 80, 0));
    Doc()->SetCurrentImage(pair);
    p->SwapOut();
    EXPECT_TRUE(p->m_strPixelFile.empty());
    EXPECT_NE(p->m_pDisplay, nullptr);
    Doc()->SetCurrentImage(nullptr);
    p->SwapOut();
    EXPECT_FALSE(p->m_strPixelFile.empty());
    EXPECT_EQ(p->m_pDisplay, nullptr);
    // Read back on the next use, rendered as it was.
    p->Update(0);
    EXPECT_TRUE(p->m_bRendered);
    EXPECT_NE(p->GetDisplayRow(0), nullptr);
}

// Counts, at every progress report, the images other than the panorama that
// hold pixels: with swapping on, the peak must not grow with the chain.
class CCountingHost : public CScriptedHost {
public:
    void ProgressSetPos(int pos) override {
        CScriptedHost::ProgressSetPos(pos);
        int n = 0;
        for (CImage* p : CImage::LiveImages())
            if (!dynamic_cast<CPanoramaImage*>(p) && p->GetName() != "stitched thumbnail" &&
                (p->m_pDisplay || p->m_pPixels))
                n++;
        m_nPeak = std::max(m_nPeak, n);
    }
    int m_nPeak = 0;
};

TEST_F(StitchFromFiles, KeepsABoundedNumberOfPhotosInMemory) {
    // The schedule in chain order (the count reads images workers would be filling).
    CThreadCount::Set(1);
    int peaks[2] = {};
    for (int run = 0; run < 2; run++) {
        CTestProject project;
        CCountingHost host;
        CHost::Set(&host);
        const int n = run == 0 ? 3 : 6;
        CViewSet views = CViewSet::Make(n, 160, 120, 170, 80);
        project.SetProjectPath();
        std::vector<std::string> paths = views.Write(project.TempDir(), "tif");
        project.m_pDoc->m_dFocalLength = views.f * 36 / 160;
        host.m_dialogResults.push_back(paths);
        project.m_pDoc->ImportImages();
        project.m_pDoc->SetCurrentImage(nullptr);
        host.m_nPeak = 0;
        CPanoramaImage* p = project.m_pDoc->Stitch(project.m_pDoc->m_importedImages);
        ASSERT_NE(p, nullptr);
        peaks[run] = host.m_nPeak;
        CHost::Set(&project.m_host);
    }
    CHost::Set(&m_project.m_host);
    CThreadCount::Set(0);
    RecordProperty("peak_3_photos", peaks[0]);
    RecordProperty("peak_6_photos", peaks[1]);
    EXPECT_LE(peaks[1], peaks[0]);
    EXPECT_LE(peaks[1], 6);
}

}  // namespace

namespace {
class StitchLimits : public ProjectTest {
protected:
    void TearDown() override {
        CAllocator::SetMemoryBytes(0);
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
};

// Long, thin photographs make square reduced copies of their longer side:
// more than memory holds is refused with a message, and no panorama is kept.
TEST_F(StitchLimits, ReducedCopiesBeyondMemoryAreRefused) {
    CAllocator::SetMemoryBytes(size_t(256) << 20);
    CImageList photos;
    for (int k = 0; k < 2; k++) {
        CImage* p = m_project.Add(new CImage);
        FillImage8(p, 64, 20000, [k](int x, int y, int c) { return uint8_t(x * 3 + y * 7 + c + k * 5); });
        photos.push_back(p);
    }
    // In order on one thread, and on a pool, whose copies are made by workers.
    for (int threads : {1, 4}) {
        CThreadCount::Set(threads);
        m_project.m_host.m_messages.clear();
        EXPECT_EQ(Doc()->Stitch(photos), nullptr) << threads;
        CVistaloomApp::Get()->m_nAbortRequest = 0;
        EXPECT_TRUE(m_project.m_host.HasMessage("The images are too large to align.")) << threads;
        EXPECT_TRUE(Doc()->m_workingImages.empty()) << threads;
    }
    CThreadCount::Set(0);
}
}  // namespace
