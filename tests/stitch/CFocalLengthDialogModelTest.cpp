/*
 * Exercises the focal length dialog's model without a window. A model is built from the project
 * and an image, its fields are set as a user would type them, and then either Store writes them to
 * the project or FineTune replaces the entered focal length. The project's own value is compared
 * after each path, because only a successful Store may change it.
 */
#include <gtest/gtest.h>

#include "stitch/CAlignImage.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CFocalLengthDialogModel.h"
#include "stitch/CPanoramaImage.h"
#include "support/TestProject.h"

namespace {

class FocalDialogTest : public ProjectTest {};

TEST_F(FocalDialogTest, LoadsFormatsAndStores) {
    Doc()->m_dFocalLength = 35.456;
    CFocalLengthDialogModel m(Doc(), nullptr);
    EXPECT_DOUBLE_EQ(m.m_dFocalLength, 35.456);
    EXPECT_EQ(CFocalLengthDialogModel::Format(m.m_dFocalLength), "35.46");
    EXPECT_EQ(CFocalLengthDialogModel::Format(m.m_dMaxStep), "12.80");
    EXPECT_EQ(CFocalLengthDialogModel::Format(m.m_dMinStep), "0.10");
    struct Case { double f, maxStep, minStep; const char* message; };
    // Each refused row breaks a single limit, so its message identifies the field. The last row
    // sits exactly on three limits, 1000, 100 and 0.01, which shows they are inclusive.
    const Case cases[] = {
        {0.5, 12.8, 0.1, "Please enter a number between 1 and 1000."},
        {1001, 12.8, 0.1, "Please enter a number between 1 and 1000."},
        {50, 0.9, 0.1, "Please enter a number between 1 and 100."},
        {50, 12.8, 0.009, "Please enter a number between 0.01 and 1."},
        {50, 12.8, 1.5, "Please enter a number between 0.01 and 1."},
        {1000, 100, 0.01, nullptr},
    };
    // The accepted row has to stay last: refused rows are compared with the initial 35.456, which
    // a successful Store overwrites.
    for (const Case& c : cases) {
        m.m_dFocalLength = c.f, m.m_dMaxStep = c.maxStep, m.m_dMinStep = c.minStep;
        std::string message;
        EXPECT_EQ(m.Store(message), c.message == nullptr) << c.f;
        if (c.message) {
            EXPECT_EQ(message, c.message);
            EXPECT_DOUBLE_EQ(Doc()->m_dFocalLength, 35.456);   // nothing stored
            EXPECT_FALSE(Doc()->m_bLensSetByUser);
        }
    }
    EXPECT_DOUBLE_EQ(Doc()->m_dFocalLength, 1000);
    EXPECT_DOUBLE_EQ(Doc()->m_dMinStep, 0.01);
    EXPECT_TRUE(Doc()->m_bLensSetByUser);   // a later first import keeps it
}

TEST_F(FocalDialogTest, FineTuneNeedsAFlatPanoramaOrPairImage) {
    CPanoramaImage* pano = m_project.Add(new CPanoramaImage);
    CAlignableFullFilterImage a, b;
    CAlignImage pair(Doc(), &a, &b, 1, 0);
    CImage* plain = m_project.Add(new CImage);
    struct Case { CImage* image; int plane; bool enabled; };
    const Case cases[] = {
        {pano, 0, true}, {&pair, 0, true}, {pano, 1, false}, {plain, 0, false}, {nullptr, 0, false},
    };
    for (const Case& c : cases) {
        CFocalLengthDialogModel m(Doc(), c.image);
        // The plane is set on the model, not the project, so the button follows the dialog's
        // unsaved choice.
        m.m_nFilmPlane = c.plane;
        EXPECT_EQ(m.IsFineTuneEnabled(), c.enabled) << c.plane;
    }
    // A panorama without pairs answers the entered value: kept, rounded.
    CFocalLengthDialogModel m(Doc(), pano);
    // 28.125 is exact in binary, so this is a true tie; rounding half to even would give 28.12.
    m.m_dFocalLength = 28.125;
    EXPECT_TRUE(m.FineTune());
    EXPECT_DOUBLE_EQ(m.m_dFocalLength, 28.13);   // half away from zero
    EXPECT_DOUBLE_EQ(Doc()->m_dFocalLength, 25.25);   // the project changes only on OK
    // The pair image of curved-film elements has no estimate: nothing changes.
    CFocalLengthDialogModel p(Doc(), &pair);
    p.m_dFocalLength = 30;
    EXPECT_FALSE(p.FineTune());
    EXPECT_DOUBLE_EQ(p.m_dFocalLength, 30);
}

}  // namespace
