#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PanoramaViews.h"
#include "platform/CThreadCount.h"
#include "imageops/CCropImage.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CPanoramaImage.h"
#include "stitch/CSeam.h"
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
    int step = 80;   // columns between neighbours, of 160
};
void PrintTo(const CStitchCase& c, std::ostream* os) { *os << c.name; }

// Everything a stitch decides: per element its offset, gains and grid, then
// every sample of the canvas.
struct CStitchResult {
    std::vector<int> offsets;
    std::vector<float> gains;
    std::vector<double> grid;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Imports views of the picture with the case's settings.
void ImportViews(CTestProject& project, CScriptedHost& host, const CStitchCase& c, int photos) {
    project.SetProjectPath();   // swap files on: elements leave memory as in real use
    CPanoramaDoc* doc = project.m_pDoc;
    const CViewSet views = CViewSet::Make(photos, 160, 120, 170, c.step, true);
    std::vector<std::string> paths = views.Write(project.TempDir(), "jpg");
    doc->m_nFilmWidth = 36;
    doc->m_nFilmHeight = 24;
    doc->m_dFocalLength = views.f * 36 / 160;
    doc->m_nFilmPlane = c.curved ? 1 : 0;
    doc->m_bUse45BitPixels = c.b48;
    doc->m_bAutoFineTune = c.fineTune;
    doc->m_bAutoExposure = c.autoExposure;
    doc->m_nTiles = 4;
    host.m_dialogResults.push_back(paths);
    doc->ImportImages();
    doc->SetCurrentImage(nullptr);
}

// What follows the stitch: every pair fine-tuned and blended again, the
// panorama cropped and the crop's quality improved (its pixels the result),
// or every other seam dragged right across its right neighbour's and the
// chain drawn again.
enum class EThen { kNothing, kFineTuneAll, kImproveCrop, kCrossSeams };

CStitchResult StitchViews(const CStitchCase& c, int threads, int photos, EThen then = EThen::kNothing) {
    CThreadCountScope scope(threads);
    CTestProject project;
    ImportViews(project, project.m_host, c, photos);
    CPanoramaDoc* doc = project.m_pDoc;
    CPanoramaImage* p = doc->Stitch(doc->m_importedImages);
    CStitchResult r;
    if (!p) return r;
    if (then == EThen::kFineTuneAll) p->FineTuneAll();
    if (then == EThen::kCrossSeams) {
        // Each moved band lies inside the next pair's (from the middle of its
        // reference), and the columns its left element draws reach into that.
        for (size_t k = 1; k < p->m_listImages.size(); k += 2) {
            CSeam* s = p->FindSeam(p->m_listImages[k - 1], p->m_listImages[k]);
            if (!s) return {};
            s->m_x += 50;
            s->m_cx = 25;
        }
        p->Render();
    }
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
    CImage* shown = p;
    if (then == EThen::kImproveCrop) {
        CCropImage* crop = CCropImage::CreateCropped(doc, p, CRect{7, 5, p->GetWidth() - 9, p->GetHeight() - 4});
        if (!crop->Approve()) return r;
        doc->AddImage(crop, doc->m_workingImages);
        crop->Update(1);
        shown = crop;
    }
    r.width = shown->GetWidth();
    r.height = shown->GetHeight();
    const size_t n = size_t(r.width) * size_t(r.height);
    if (c.b48 && shown->m_pPixels) {
        const auto* s = reinterpret_cast<const uint8_t*>(shown->m_pPixels->m_pData);
        r.pixels.assign(s, s + n * 6);
    } else if (shown->m_pDisplay) {
        r.pixels.assign(shown->m_pDisplay, shown->m_pDisplay + n * 4);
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
    if (GetParam().fineTune) {
        EXPECT_FALSE(one.grid.empty());
    }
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

// Fine-tuning every pair of a stitched panorama (the stitch itself without).
TEST_P(ParallelStitchTest, FineTuningAllPairsGivesTheSameOnAnyNumberOfThreads) {
    CStitchCase c = GetParam();
    if (c.fineTune) GTEST_SKIP() << "stitched with fine tuning already";
    const CStitchResult one = StitchViews(c, 1, 5, EThen::kFineTuneAll);
    ASSERT_FALSE(one.grid.empty());
    for (int threads : {2, 7}) {
        SCOPED_TRACE(threads);
        const CStitchResult n = StitchViews(c, threads, 5, EThen::kFineTuneAll);
        EXPECT_EQ(n.grid, one.grid);
        EXPECT_EQ(n.gains, one.gains);
        EXPECT_TRUE(n.pixels == one.pixels) << "the canvases differ";
    }
}

// "Improve quality" of a crop samples the whole chain again, by bands of columns.
TEST_P(ParallelStitchTest, ImprovingACroppedPanoramaGivesTheSameOnAnyNumberOfThreads) {
    const CStitchResult one = StitchViews(GetParam(), 1, 5, EThen::kImproveCrop);
    ASSERT_FALSE(one.pixels.empty());
    for (int threads : {2, 7}) {
        SCOPED_TRACE(threads);
        const CStitchResult n = StitchViews(GetParam(), threads, 5, EThen::kImproveCrop);
        ASSERT_EQ(n.width, one.width);
        ASSERT_EQ(n.height, one.height);
        EXPECT_TRUE(n.pixels == one.pixels) << "the crops differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, ParallelStitchTest,
                         ::testing::Values(CStitchCase{"Flat24", false, false, false, false},
                                           CStitchCase{"Flat24FineTunedExposed", false, false, true, true},
                                           CStitchCase{"Flat48Exposed", false, true, false, true},
                                           CStitchCase{"Flat48FineTuned", false, true, true, false},
                                           CStitchCase{"Curved24Exposed", true, false, false, true},
                                           CStitchCase{"Curved48FineTunedExposed", true, true, true, true},
                                           // Overlaps of more than half: seam bands from the middles.
                                           CStitchCase{"Flat24WideOverlapsExposed", false, false, false, true, 45}),
                         [](const auto& info) { return std::string(info.param.name); });

// Seams moved so that neighbouring pairs' bands cross: blends and draws of
// different elements write the same pixels, in chain order on any count.
TEST_F(ParallelStitchTest, CrossedSeamsDrawTheSameOnAnyNumberOfThreads) {
    const CStitchCase c{"Flat24WideOverlapsExposed", false, false, false, true, 45};
    const CStitchResult one = StitchViews(c, 1, 5, EThen::kCrossSeams);
    ASSERT_FALSE(one.pixels.empty());
    const CStitchResult n = StitchViews(c, 7, 5, EThen::kCrossSeams);
    ASSERT_EQ(n.width, one.width);
    ASSERT_EQ(n.height, one.height);
    EXPECT_TRUE(n.pixels == one.pixels) << "the canvases differ";
}

// Records the bar's positions of the stitch's own progress; its clock moves
// on at every key poll, as a real one would between polls.
class CProgressHost : public CScriptedHost {
public:
    void ProgressSetPos(int pos) override {
        CScriptedHost::ProgressSetPos(pos);
        if (m_strTitle == "Stitching" && !m_bRendering) m_positions.push_back(pos);
    }
    // After the threaded stages, rendering in chain order shows the progress
    // of each file read and element drawn in the same window.
    void ProgressSetTitle(const std::string& title) override {
        CScriptedHost::ProgressSetTitle(title);
        m_bRendering = m_bRendering || (title != "Stitching" && !m_positions.empty() && m_positions.back() > 0);
    }
    bool m_bRendering = false;
    bool PeekEscapeDiscardingOthers() override {
        m_dNow += 0.03;
        return CScriptedHost::PeekEscapeDiscardingOthers();
    }
    std::vector<int> m_positions;
};

TEST_F(ParallelStitchTest, ProgressOfTheThreadedStagesOnlyGrows) {
    CThreadCountScope scope(3);
    CTestProject project;
    CProgressHost host;
    CHost::Set(&host);
    ImportViews(project, host, {"Flat24FineTuned", false, false, true, false}, 6);
    CPanoramaImage* p = project.m_pDoc->Stitch(project.m_pDoc->m_importedImages);
    CHost::Set(&project.m_host);
    ASSERT_NE(p, nullptr);
    // Up to the end of the threaded stages (then each file read and element
    // drawn in chain order shows its own progress in the window).
    const auto top = std::max_element(host.m_positions.begin(), host.m_positions.end());
    ASSERT_GE(top - host.m_positions.begin(), 3);
    EXPECT_TRUE(std::is_sorted(host.m_positions.begin(), top + 1));
    EXPECT_GT(*top, 900);
    // The workers' own operations never showed their titles.
    for (const std::string& t : host.m_titles) EXPECT_EQ(t.find("Aligning"), std::string::npos) << t;
}

// Escape at any of the polls of the threaded stages cancels the stitch:
// no panorama, its elements gone, no swap file left behind.
TEST_F(ParallelStitchTest, EscapeDuringTheThreadedStagesLeavesNoPanorama) {
    for (int polls : {0, 2, 4, 6}) {
        SCOPED_TRACE(polls);
        CThreadCountScope scope(4);
        CTestProject project;
        CProgressHost host;
        CHost::Set(&host);
        ImportViews(project, host, {"Flat24", false, false, false, false}, 6);
        const size_t before = project.m_pDoc->m_allImages.size();
        host.m_nEscapeAfterPolls = host.m_nPolls + polls;
        CPanoramaImage* p = project.m_pDoc->Stitch(project.m_pDoc->m_importedImages);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(CVistaloomApp::Get()->m_nAbortRequest, 2);
        CVistaloomApp::Get()->m_nAbortRequest = 0;
        EXPECT_EQ(project.m_pDoc->m_allImages.size(), before);
        EXPECT_TRUE(project.m_pDoc->m_workingImages.empty());
        CHost::Set(&project.m_host);
        for (const auto& f : std::filesystem::directory_iterator(project.TempDir()))
            EXPECT_NE(f.path().string().back(), '$') << f.path();
    }
}

// A photograph that is gone asks for its alternate file once, and one that
// is damaged is reported once, whichever thread reads it; both stitch as
// stand-ins. The messages reach the host from the waiting thread.
TEST_F(ParallelStitchTest, MissingAndDamagedPhotographsAreReportedOnce) {
    enum EDamage { kGone, kTruncated };
    for (EDamage damage : {kGone, kTruncated}) {
        SCOPED_TRACE(damage);
        CThreadCountScope scope(4);
        CTestProject project;
        ImportViews(project, project.m_host, {"Flat24", false, false, false, false}, 5);
        const std::string path = project.m_pDoc->m_importedImages[2]->m_strPixelFile;
        if (damage == kGone) {
            std::filesystem::remove(path);
        } else {
            std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3);
        }
        project.m_host.m_messages.clear();
        project.m_host.m_dialogResults.clear();   // the user gives up looking
        project.m_host.m_dialogRequests.clear();
        CPanoramaImage* p = project.m_pDoc->Stitch(project.m_pDoc->m_importedImages);
        EXPECT_NE(p, nullptr);
        int about = 0;
        for (const auto& m : project.m_host.m_messages) about += m.text.find(path) != std::string::npos;
        EXPECT_EQ(about, 1);
        EXPECT_EQ(project.m_host.m_dialogRequests.size(), damage == kGone ? 1u : 0u);
    }
}

}  // namespace

