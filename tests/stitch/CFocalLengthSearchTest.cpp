#include <gtest/gtest.h>

#include <cmath>

#include "PanoramaViews.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CFocalLengthSearch.h"
#include "stitch/CPanoramaImage.h"
#include "support/TestProject.h"

namespace {

TEST(CFocalLengthSearch, StepsHalveDownToTheMinimum) {
    struct Case { double maxStep, minStep; std::vector<double> steps; };
    const Case cases[] = {
        {12.8, 0.1, {6.4, 3.2, 1.6, 0.8, 0.4, 0.2, 0.1}},
        {1, 1, {0.5}},                 // the first step is always made
        {4, 0.5, {2, 1, 0.5}},
        {4, 0.49, {2, 1, 0.5}},        // 0.25 does not exceed 0.48
    };
    for (const Case& c : cases) {
        std::vector<double> s = CFocalLengthSearch::Steps(c.maxStep, c.minStep);
        ASSERT_EQ(s.size(), c.steps.size()) << c.maxStep << " " << c.minStep;
        for (size_t i = 0; i < s.size(); i++) EXPECT_DOUBLE_EQ(s[i], c.steps[i]);
    }
}

class FocalLengthTest : public ProjectTest {
protected:
    void SetUp() override {
        if (!CGlowPicture::Get()) GTEST_SKIP() << "the wallpaper photograph is not installed";
    }
    // Views rendered at views.f, stitched with the lens set to `guess` pixels.
    CPanoramaImage* Stitch(const CViewSet& views, double guess) {
        m_project.SetProjectPath();
        std::vector<std::string> paths = views.Write(m_project.TempDir(), "tif");
        Doc()->m_nFilmWidth = 36;
        Doc()->m_nFilmHeight = 24;
        Doc()->m_dFocalLength = guess * 36 / views.width;
        m_project.m_host.m_dialogResults.push_back(paths);
        Doc()->ImportImages();
        return Doc()->Stitch(Doc()->m_importedImages);
    }
};

TEST_F(FocalLengthTest, EstimateFromAFifthTooShortLandsWithinTwoPercent) {
    // Five views 130 columns apart at 250 pixels, stitched at 200: the
    // offsets found at the wrong focal length pair the overlap centres
    // within a pixel, and each pair's estimate is within a few percent
    // (the measure is very sensitive to that pairing); their average lands
    // within 2 %.
    const CViewSet views = CViewSet::Make(5, 240, 180, 250, 130);
    CPanoramaImage* p = Stitch(views, 0.8 * 250);
    ASSERT_NE(p, nullptr);
    const double mm = Doc()->m_dFocalLength, truth = 250.0 * 36 / 240;
    EXPECT_DOUBLE_EQ(mm, 30.0);
    const double estimate = Doc()->ComputeFocalLength(mm, p);
    EXPECT_NEAR(estimate, truth, 0.02 * truth) << "from " << mm;
    // The search changes no focal length of its own accord.
    EXPECT_DOUBLE_EQ(Doc()->m_dFocalLength, mm);
    EXPECT_FLOAT_EQ(p->m_listImages[1]->m_fFocalLength, p->m_fFocalLength);

    // The pair image asks its second image, converting with its own size
    // (240 pixels for 36 mm; steps 12.8 and 0.1 mm).
    CAlignableImage* second = p->m_listImages[1];
    CAlignImage pair(Doc(), p->m_listImages[0], second, second->m_nOffsetX, second->m_nOffsetY);
    const double own = second->EstimateFocalLength(200, 12.8f * 240 / 36, 0.1f * 240 / 36) * 36 / 240.0;
    EXPECT_NEAR(Doc()->ComputeFocalLength(mm, &pair), own, 1e-4);
    EXPECT_NEAR(own, truth, 0.06 * truth);
    // Any other image has no focal length to offer.
    EXPECT_EQ(Doc()->ComputeFocalLength(mm, Doc()->m_importedImages[0]), 0);

    // Started at the right focal length (offsets then exact) the search stays there.
    Doc()->m_dFocalLength = truth;
    ASSERT_EQ(p->Restitch(), nullptr);
    EXPECT_NEAR(Doc()->ComputeFocalLength(truth, p), truth, 0.1);

    // Cancelled: 0 from both.
    CVistaloomApp::Get()->m_nAbortRequest = 2;
    EXPECT_EQ(p->EstimateFocalLength(float(mm)), 0);
    EXPECT_EQ(p->m_listImages[1]->EstimateFocalLength(200, 10, 1), 0);
    CVistaloomApp::Get()->m_nAbortRequest = 0;
}

TEST_F(FocalLengthTest, CurvedFilmKeepsTheEnteredValue) {
    Doc()->m_nFilmPlane = 1;
    CPanoramaImage* p = Stitch(CViewSet::Make(2, 160, 120, 170, 80), 170);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->EstimateFocalLength(30.0f), 30.0f);
    // A flat element without a reference, or with no guess, answers the guess.
    CAlignableFlatSourceImage lone;
    EXPECT_EQ(lone.EstimateFocalLength(123, 10, 1), 123);
}

}  // namespace
