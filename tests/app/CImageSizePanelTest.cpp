/*
 * Tests the image size panel, which keeps a printed size in step with two resolutions through size
 * = pixels / resolution. Start loads the pixel size, unit and resolutions; OnTyped marks the field
 * the user is in and OnFieldChanged hands over its text, after which the dependent fields are
 * recalculated. A typed size changes the resolution, a typed resolution changes the size, and the
 * isometric setting carries the change over to the other axis. ApplyTo writes the resolutions and
 * the unit back to an image.
 */
#include <gtest/gtest.h>

#include "app/CImageSizePanel.h"
#include "image/CImage.h"

namespace {

using F = CImageSizePanel;

TEST(ImageSizePanelTest, StartsFromTheImageInItsUnit) {
    struct Case {
        int unit;
        float xres, yres;
        const char *w, *h, *hres, *vres, *caption;
        bool enabled, isometric;
    };
    // For 3000 x 2000 pixels at 300 per inch the sizes are 3000 / 300 = 10.00 and 2000 / 300 =
    // 6.67. Start takes isometric from the resolutions: equal ones turn it on, 100 by 50 leaves it
    // off.
    const Case cases[] = {
        {1, 300, 300, "10.00", "6.67", "300.0", "300.0", "Image size (inches)", true, true},
        {2, 100, 50, "30.00", "40.00", "100.0", "50.0", "Image size (cm)", true, false},
        // A zero resolution has no printed size.
        {1, 0, 300, "99999.00", "6.67", "0.0", "300.0", "Image size (inches)", true, false},
        // Unknown units: pixels, resolutions shown as 1, nothing to edit.
        {0, 72, 72, "3000.00", "2000.00", "1", "1", "Image size (unknown units)", false, true},
        {7, 72, 72, "3000.00", "2000.00", "1", "1", "Image size (unknown units)", false, true},
    };
    for (const Case& c : cases) {
        CImageSizePanel panel;
        panel.Start(3000, 2000, c.unit, c.xres, c.yres);
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(panel.Text(F::kWidth), c.w);
        EXPECT_EQ(panel.Text(F::kHeight), c.h);
        EXPECT_EQ(panel.Text(F::kHorizontal), c.hres);
        EXPECT_EQ(panel.Text(F::kVertical), c.vres);
        EXPECT_EQ(panel.SizeCaption(), c.caption);
        EXPECT_EQ(panel.FieldsEnabled(), c.enabled);
        EXPECT_EQ(panel.m_bIsometric, c.isometric);
        EXPECT_EQ(panel.PixelText(false), "3000");
    }
}

TEST(ImageSizePanelTest, ATypedSizeSetsTheResolutionAndIsometricCouplesTheOther) {
    // A width of 5 makes the horizontal resolution 3000 / 5 = 600. With isometric on, the vertical
    // one follows and the height becomes 2000 / 600 = 3.33; with it off, that axis keeps 300 and
    // 6.67.
    for (bool bIsometric : {true, false}) {
        CImageSizePanel panel;
        panel.Start(3000, 2000, 1, 300, 300);
        panel.SetIsometric(bIsometric);
        panel.OnTyped(F::kWidth);
        panel.OnFieldChanged(F::kWidth, "5");
        EXPECT_EQ(panel.Text(F::kWidth), "5.00");
        EXPECT_EQ(panel.Text(F::kHorizontal), "600.0");
        EXPECT_EQ(panel.Text(F::kVertical), bIsometric ? "600.0" : "300.0");
        EXPECT_EQ(panel.Text(F::kHeight), bIsometric ? "3.33" : "6.67");
    }
    // A typed vertical resolution recomputes both sizes.
    CImageSizePanel panel;
    // Equal resolutions start the panel isometric, so 200 typed for one axis reaches both: 3000 /
    // 200 = 15.00 and 2000 / 200 = 10.00.
    panel.Start(3000, 2000, 2, 100, 100);
    panel.OnTyped(F::kVertical);
    panel.OnFieldChanged(F::kVertical, "200");
    EXPECT_EQ(panel.Text(F::kHorizontal), "200.0");
    EXPECT_EQ(panel.Text(F::kWidth), "15.00");
    EXPECT_EQ(panel.Text(F::kHeight), "10.00");
    // Rubbish changes nothing.
    panel.OnFieldChanged(F::kHeight, "abc");
    EXPECT_EQ(panel.Text(F::kHeight), "10.00");
}

TEST(ImageSizePanelTest, CheckingIsometricCopiesTheLastEditedResolution) {
    CImageSizePanel panel;
    panel.Start(3000, 2000, 1, 300, 150);
    // OnTyped alone, without a new text, makes this the last edited field, so its 150 replaces the
    // 300 of the other axis.
    panel.OnTyped(F::kVertical);
    panel.SetIsometric(true);
    EXPECT_EQ(panel.Text(F::kHorizontal), "150.0");
    panel.SetIsometric(false);
    panel.OnTyped(F::kHorizontal);
    panel.OnFieldChanged(F::kHorizontal, "400");
    panel.SetIsometric(true);
    EXPECT_EQ(panel.Text(F::kVertical), "400.0");
}

TEST(ImageSizePanelTest, ChoosingAUnitRecomputesAndEnables) {
    CImageSizePanel panel;
    panel.Start(3000, 2000, 0, 100, 100);
    // The resolutions given to Start survive the unknown unit, where they show as 1: choosing cm
    // brings back 3000 / 100 = 30.00.
    panel.SetUnit(2);
    EXPECT_TRUE(panel.FieldsEnabled());
    EXPECT_EQ(panel.SizeCaption(), "Image size (cm)");
    EXPECT_EQ(panel.Text(F::kWidth), "30.00");
    panel.SetUnit(0);
    EXPECT_FALSE(panel.FieldsEnabled());
    EXPECT_EQ(panel.Text(F::kHorizontal), "1");
}

TEST(ImageSizePanelTest, OnlyWholePositiveNumbersAreValid) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Blanks around the number and exponents pass, but the rest of the text must be used up, so
    // "5x" fails.
    const Case cases[] = {{"5", true}, {" 2.5 ", true}, {"1e2", true}, {"abc", false}, {"0", false},
                          {"-1", false}, {"", false}, {"5x", false}, {"inf", false}, {"nan", false}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(CImageSizePanel::ParsePositive(c.text, v), c.valid) << c.text;
    }
    // Checked in the order W, Horizontal, H, Vertical.
    const std::string texts[4] = {"1", "-1", "0", "2"};   // W, H, Horizontal, Vertical
    // Both H (index 1) and Horizontal (index 2) are bad here; the checking order, not the index,
    // decides which one is reported.
    EXPECT_EQ(CImageSizePanel::FirstInvalid(texts), F::kHorizontal);
    const std::string good[4] = {"1", "2", "3", "4"};
    EXPECT_EQ(CImageSizePanel::FirstInvalid(good), -1);
}

TEST(ImageSizePanelTest, TheImageTakesResolutionsAndUnit) {
    CImage image;
    image.m_nResolutionUnit = 9;
    CImageSizePanel panel;
    panel.Start(image);
    EXPECT_EQ(panel.m_nUnit, 0);
    panel.SetUnit(1);
    // Nothing in this test turns isometric on, so 240 on both axes relies on Start having done it
    // from the image's own resolutions.
    panel.OnFieldChanged(F::kHorizontal, "240");
    panel.ApplyTo(image);
    EXPECT_EQ(image.m_nResolutionUnit, 1);
    EXPECT_FLOAT_EQ(image.m_fXResolution, 240);
    EXPECT_FLOAT_EQ(image.m_fYResolution, 240);
}

}  // namespace
