#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PanoramaViews.h"
#include "platform/CThreadCount.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CPanoramaImage.h"
#include "support/TestProject.h"

namespace {

// The thread count of the process for one test, restored afterwards.
class CThreadCountScope {
public:
    explicit CThreadCountScope(int n) { CThreadCount::Set(n); }
    ~CThreadCountScope() { CThreadCount::Set(0); }
};

struct CStitchCase {
    const char* name;
    bool curved, b48, fineTune, autoExposure;
};

// Everything a stitch decides: per element its offset, gains and grid, then
// every sample of the canvas.
struct CStitchResult {
    std::vector<int> offsets;
    std::vector<float> gains;
    std::vector<double> grid;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

CStitchResult StitchViews(const CStitchCase& c, int threads, int photos) {
    CThreadCountScope scope(threads);
    CTestProject project;
    project.SetProjectPath();   // swap files on: elements leave memory as in real use
    CPanoramaDoc* doc = project.m_pDoc;
    const CViewSet views = CViewSet::Make(photos, 160, 120, 170, 80, true);
    std::vector<std::string> paths = views.Write(project.TempDir(), "jpg");
    doc->m_nFilmWidth = 36;
    doc->m_nFilmHeight = 24;
    doc->m_dFocalLength = views.f * 36 / 160;
    doc->m_nFilmPlane = c.curved ? 1 : 0;
    doc->m_bUse45BitPixels = c.b48;
    doc->m_bAutoFineTune = c.fineTune;
    doc->m_bAutoExposure = c.autoExposure;
    doc->m_nTiles = 4;
    project.m_host.m_dialogResults.push_back(paths);
    doc->ImportImages();
    doc->SetCurrentImage(nullptr);
    CPanoramaImage* p = doc->Stitch(doc->m_importedImages);
    CStitchResult r;
    if (!p) return r;
    for (CAlignableImage* e : p->m_listImages) {
        r.offsets.insert(r.offsets.end(), {e->m_nOffsetX, e->m_nOffsetY});
        r.gains.insert(r.gains.end(), {e->m_fGainRatio, e->m_fReferenceGain, e->m_fGain});
        auto* f = dynamic_cast<CAlignableFullFilterImage*>(e);
        if (!f || !f->m_ppGrid) continue;
        for (int y = 0; y < f->m_nGridRows; y++)
            for (int x = 0; x < f->m_nGridColumns; x++)
                r.grid.insert(r.grid.end(), {f->m_ppGrid[y][x].dx, f->m_ppGrid[y][x].dy});
    }
    p->Update(0);
    r.width = p->GetWidth();
    r.height = p->GetHeight();
    const size_t n = size_t(r.width) * size_t(r.height);
    if (c.b48 && p->m_pPixels) {
        const auto* s = reinterpret_cast<const uint8_t*>(p->m_pPixels->m_pData);
        r.pixels.assign(s, s + n * 6);
    } else if (p->m_pDisplay) {
        r.pixels.assign(p->m_pDisplay, p->m_pDisplay + n * 4);
    }
    return r;
}

class ParallelStitchTest : public ::testing::TestWithParam<CStitchCase> {
protected:
    void SetUp() override {
        if (!CGlowPicture::Get()) GTEST_SKIP() << "the wallpaper photograph is not installed";
    }
};

TEST_P(ParallelStitchTest, SameResultOnAnyNumberOfThreads) {
    const CStitchResult one = StitchViews(GetParam(), 1, 5);
    ASSERT_FALSE(one.pixels.empty());
    if (GetParam().fineTune) EXPECT_FALSE(one.grid.empty());
    for (int threads : {2, 7}) {
        SCOPED_TRACE(threads);
        const CStitchResult n = StitchViews(GetParam(), threads, 5);
        EXPECT_EQ(n.offsets, one.offsets);
        EXPECT_EQ(n.gains, one.gains);
        EXPECT_EQ(n.grid, one.grid);
        ASSERT_EQ(n.width, one.width);
        ASSERT_EQ(n.height, one.height);
        EXPECT_TRUE(n.pixels == one.pixels) << "the canvases differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, ParallelStitchTest,
                         ::testing::Values(CStitchCase{"Flat24", false, false, false, false},
                                           CStitchCase{"Flat24FineTunedExposed", false, false, true, true},
                                           CStitchCase{"Flat48Exposed", false, true, false, true},
                                           CStitchCase{"Flat48FineTuned", false, true, true, false},
                                           CStitchCase{"Curved24Exposed", true, false, false, true},
                                           CStitchCase{"Curved48FineTunedExposed", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

