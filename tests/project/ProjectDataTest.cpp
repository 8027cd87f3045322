/*
 * Pins the state of a newly created project: empty image lists, each setting's default, an
 * unchanged colour correction and the sharpening kernel. The last test covers the one derived
 * value, the background, which follows from two flags and changes only when it is recomputed.
 * These defaults also matter to project files, since settings that an old file lacks can take
 * them.
 */
#include <gtest/gtest.h>

#include "project/CPanoramaDoc.h"

namespace {

TEST(ProjectDataTest, ANewProjectTakesTheDefaults) {
    CPanoramaDoc doc;
    EXPECT_TRUE(doc.m_allImages.empty());
    EXPECT_TRUE(doc.m_importedImages.empty());
    EXPECT_TRUE(doc.m_workingImages.empty());
    EXPECT_EQ(doc.m_pRecentImported, nullptr);
    EXPECT_EQ(doc.m_pPreviousImported, nullptr);
    EXPECT_EQ(doc.m_pCurrentImage, nullptr);
    EXPECT_EQ(doc.m_wBackground, 0xffff);

    // 8 bits per channel, only the images in use kept in memory.
    EXPECT_FALSE(doc.m_bUse45BitPixels);
    EXPECT_TRUE(doc.m_bDiscardImages);
    EXPECT_TRUE(doc.m_bColorToolDisabled);
    EXPECT_FALSE(doc.m_bAutoSave);
    EXPECT_TRUE(doc.m_bCopyImported);
    // Every kind saved with the project; only thumbnails with an archive.
    for (int i = 0; i < 7; i++) {
        EXPECT_TRUE(doc.m_bProjectSave[i]) << i;
        // i == 6 is true for the last kind alone, so a single loop checks both columns.
        EXPECT_EQ(doc.m_bArchiveSave[i], i == 6) << i;
    }

    EXPECT_EQ(doc.m_nFilmHeight, 36);
    EXPECT_EQ(doc.m_nFilmWidth, 24);
    EXPECT_TRUE(doc.m_bTrimFlagA);
    EXPECT_EQ(doc.m_ptTrim.y, 0);
    EXPECT_EQ(doc.m_ptTrim.x, 0);
    EXPECT_EQ(doc.m_nTrimHeight, 0);
    EXPECT_EQ(doc.m_nTrimWidth, 0);
    EXPECT_TRUE(doc.m_bTrimFlagB);
    EXPECT_EQ(doc.m_nTrimTool, 3);
    EXPECT_EQ(doc.m_nTrimBottom, 10);
    EXPECT_EQ(doc.m_nTrimLeft, 10);
    EXPECT_EQ(doc.m_nTrimRight, 10);
    EXPECT_EQ(doc.m_nTrimTop, 10);
    EXPECT_EQ(doc.m_dFocalLength, 25.25);
    EXPECT_EQ(doc.m_nFilmPlane, 0);
    EXPECT_EQ(doc.m_dMaxStep, 12.8);
    EXPECT_EQ(doc.m_dMinStep, 0.1);
    EXPECT_EQ(doc.m_nReserved, 100);
    EXPECT_EQ(doc.m_nLowResSize, 64);
    EXPECT_EQ(doc.m_nSearchRange, 2);
    EXPECT_EQ(doc.m_nMinOverlap, 10);
    EXPECT_EQ(doc.m_nMaxOverlap, 90);
    EXPECT_EQ(doc.m_nTileMode, 0);
    EXPECT_EQ(doc.m_nTiles, 20);
    EXPECT_TRUE(doc.m_bAutoExposure);
    EXPECT_FALSE(doc.m_bAutoFineTune);
    EXPECT_FALSE(doc.m_bCenterWeighted);
    EXPECT_EQ(doc.m_nGridSpacing, 10);
    EXPECT_EQ(doc.m_nResizeHeight, 100);
    EXPECT_EQ(doc.m_nResizeWidth, 100);
    EXPECT_EQ(doc.m_nResizeAspect, 1);
    EXPECT_TRUE(doc.m_bFilterHSym);
    EXPECT_TRUE(doc.m_bFilterVSym);
    EXPECT_TRUE(doc.m_bFilterCircular);
    EXPECT_FALSE(doc.m_bFilterSeparable);
    EXPECT_TRUE(doc.m_bFilterNormalize);
    EXPECT_EQ(doc.m_nFilterType, 2);
    EXPECT_EQ(doc.m_dFilterAmount, 1.0);

    EXPECT_EQ(doc.m_strProjectDir, "");
    EXPECT_EQ(doc.m_strAlternateDir, "");
    EXPECT_EQ(doc.m_strNotes, "");
    EXPECT_EQ(doc.m_nNotesWidth, 400);
    EXPECT_EQ(doc.m_nNotesHeight, 300);
    // -1 marks a document that was not read from a file; a successful read puts the file's version
    // here.
    EXPECT_EQ(doc.m_nFileVersion, -1);
    EXPECT_FALSE(doc.m_bArchiving);
    EXPECT_TRUE(doc.m_fileCounters.empty());
    EXPECT_TRUE(doc.m_pendingRenames.empty());
    EXPECT_TRUE(doc.m_pendingDeletes.empty());
    EXPECT_EQ(doc.m_strBaseTitle, "");
}

TEST(ProjectDataTest, TheCorrectionStartsResetWithIdentityTables) {
    CPanoramaDoc doc;
    CColorCorrection reset;
    EXPECT_TRUE(doc.m_colorCorrection.IsEqual(&reset));
    // An assertion that stops the test, because the next line reads through the table pointer.
    ASSERT_TRUE(doc.m_colorCorrection.HasTables());
    // An identity table returns its own index. 40000 is above 32767, so an entry handled as a
    // signed 16-bit value would show.
    EXPECT_EQ(doc.m_colorCorrection.m_pWordTable[2][40000], 40000);
}

TEST(ProjectDataTest, TheDefaultKernelSharpensAndSumsToOne) {
    CPanoramaDoc doc;
    double sum = 0;
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            double expected = 0;
            // Distances from the centre cell (2, 2). A squared distance of 1 picks the four direct
            // neighbours, and 1 in both directions the four diagonal ones; the outer ring stays 0.
            int dr = r - 2, dc = c - 2;
            if (dr == 0 && dc == 0) expected = 2.0;
            else if (dr * dr + dc * dc == 1) expected = -0.146;
            else if (dr * dr == 1 && dc * dc == 1) expected = -0.104;
            EXPECT_EQ(doc.m_dKernel[r][c], expected) << r << "," << c;
            sum += doc.m_dKernel[r][c];
        }
    // 2.0 - 4 x 0.146 - 4 x 0.104 = 2.0 - 0.584 - 0.416 = 1. Adding the 25 doubles can leave a
    // rounding error, hence the tolerance; a sum of 1 keeps even areas at their brightness.
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(ProjectDataTest, TheBackgroundIsZeroOnlyForNegativeWith45BitPixels) {
    // All four combinations of the two flags; only both together give 0.
    struct { bool negative, use45; uint16_t background; } cases[] = {
        {false, false, 0xffff}, {true, false, 0xffff}, {false, true, 0xffff}, {true, true, 0}};
    for (const auto& c : cases) {
        CPanoramaDoc doc;
        doc.m_colorCorrection.m_bNegative = c.negative;
        doc.m_bUse45BitPixels = c.use45;
        // Setting the flags does not change the background by itself, so a caller must recompute
        // it after either one changes.
        doc.RecomputeBackground();
        EXPECT_EQ(doc.m_wBackground, c.background) << c.negative << c.use45;
    }
    // The rule is recomputed, not latched.
    CPanoramaDoc doc;
    doc.m_colorCorrection.m_bNegative = doc.m_bUse45BitPixels = true;
    doc.RecomputeBackground();
    // One flag goes off while the other stays on, which must bring the background back from 0.
    doc.m_bUse45BitPixels = false;
    doc.RecomputeBackground();
    EXPECT_EQ(doc.m_wBackground, 0xffff);
}

}  // namespace
