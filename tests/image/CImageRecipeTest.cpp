/*
 * Checks how images that are computed from other images get, share, lose and regain their pixels.
 * An image is filled from its pixel file or its recipe when it is dirty; swapping out frees the
 * buffers, and a later access or Update brings the pixels back. Changes travel from a source to
 * the images derived from it through m_pSource, while thumbnails are handled by their owner. Most
 * tests add images to a project and then look at the document's queue of pending deletions. Since
 * destroying an image can queue its file there, invented or still needed paths are cleared at the
 * end of a test.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/CImage.h"
#include "image/decorations/CCropRect.h"
#include "image/decorations/CDecoration.h"
#include "image/decorations/CPreviewRect.h"
#include "project/CVistaloomApp.h"
#include "support/CFakePanoramaView.h"
#include "support/TestProject.h"

namespace {

// Records the calls that the generic machinery makes on a derived image.
class CRecordingImage : public CImage {
public:
    // Only notes the request and writes no pixels, so whatever the image holds afterwards comes
    // from its allocation, its file or its sampling.
    void ComputeRect(int x, int y, int cx, int cy) override { m_computed.push_back({x, y, cx, cy}); }
    void SwapOut() override {
        m_nSwapOuts++;
        // Passed on to the base class, so the counter does not alter the behaviour under test; the
        // same goes for Invalidate below.
        CImage::SwapOut();
    }
    void Invalidate() override {
        m_nInvalidates++;
        CImage::Invalidate();
    }
    // A derived image whose sampling maps straight to a pattern.
    void Sample16(float x, float y, uint16_t out[3]) override {
        // Doubling before the cut tells a pixel centre from its corner: x = 2.5 gives 5, while x =
        // 2.0 would give 4.
        for (int k = 0; k < 3; k++) out[k] = uint16_t(int(x * 2) * 100 + int(y * 2) * 10 + k);
    }

    std::vector<std::array<int, 4>> m_computed;
    int m_nSwapOuts = 0;
    int m_nInvalidates = 0;
};

using Calls = std::vector<std::array<int, 4>>;

// Builds one link of a source chain. The size is left to the caller, and a null source is allowed
// for an image that has a recipe but depends on nothing else in the project.
CRecordingImage* MakeDerived(CTestProject& project, CImage* pSource, const char* name = "trimmed") {
    CRecordingImage* p = project.Add(new CRecordingImage);
    p->SetName(name);
    p->m_pSource = pSource;
    p->m_bHasRecipe = true;
    p->m_bRotatable = false;
    return p;
}

}  // namespace

TEST(CImageEnsureRectTest, StripsInOrderAndNothingWhenCovered) {
    CRecordingImage image;
    image.SetWidth(10);
    image.SetHeight(10);
    image.m_bHasRecipe = true;

    image.EnsureRect(2, 3, 4, 2);
    // An empty old rectangle counts as one of no size at the corner of the request. The first
    // three strips then have no area, and the fourth, below, does all the work. ComputeRect is
    // called with empty strips too and must accept them.
    EXPECT_EQ(image.m_computed, (Calls{{2, 3, 4, 0}, {2, 3, 0, 0}, {2, 3, 4, 0}, {2, 3, 4, 2}}));
    EXPECT_EQ(image.m_rcComputed, (CPixelRect{2, 6, 3, 5}));

    image.m_computed.clear();
    image.EnsureRect(3, 3, 2, 1);
    EXPECT_TRUE(image.m_computed.empty());

    // Above, left, right, below the old rectangle.
    image.EnsureRect(0, 4, 8, 3);
    // The request covers x 0 to 8 and y 4 to 7, and the old area x 2 to 6 and y 3 to 5. Their
    // bounding box starts at y = 3, so the left and right strips begin there, a row above what was
    // asked for.
    EXPECT_EQ(image.m_computed, (Calls{{0, 3, 8, 0}, {0, 3, 2, 2}, {6, 3, 2, 2}, {0, 5, 8, 2}}));
    EXPECT_EQ(image.m_rcComputed, (CPixelRect{0, 8, 3, 7}));

    // Partly outside: clipped to the image first.
    image.m_computed.clear();
    image.EnsureRect(-5, -5, 8, 20);
    // Clipping leaves x 0 to 3, but the strips span all 8 columns, because the computed area must
    // remain one rectangle: growing it upwards and downwards has to fill its full width.
    EXPECT_EQ(image.m_computed, (Calls{{0, 0, 8, 3}, {0, 3, 0, 4}, {8, 3, 0, 4}, {0, 7, 8, 3}}));
    EXPECT_EQ(image.m_rcComputed, (CPixelRect{0, 8, 0, 10}));

    image.m_computed.clear();
    image.EnsureRect(20, 20, 5, 5);   // wholly outside
    EXPECT_TRUE(image.m_computed.empty());
}

TEST_F(ProjectTest, CopySharesTheBlockAndDetachesOnAllocation) {
    Doc()->m_bUse45BitPixels = true;
    CImage* first = m_project.Add(new CImage);
    FillImage16(first, 2, 2, [](int x, int y, int k) { return uint16_t(100 * x + 10 * y + k); });
    first->SetNotes("notes");
    first->m_nNotesWidth = 50;

    CImage* copy = m_project.Add(first->Clone());
    // Copying a 48-bit image only adds a reference to the pixel block, so both images see the same
    // samples until one of them allocates anew.
    EXPECT_EQ(copy->m_pPixels, first->m_pPixels);
    EXPECT_EQ(first->m_pPixels->m_nRefCount, 2);
    EXPECT_EQ(copy->GetPixel16(1, 1)[2], 112);
    EXPECT_EQ(copy->GetNotes(), "notes");
    // The width of the notes is not taken over from the source: the copy has 400, not 50.
    EXPECT_EQ(copy->m_nNotesWidth, 400);
    EXPECT_EQ(copy->GetWidth(), 2);

    // Allocation gives up the share before filling with background. Without that, the fill would
    // wipe the samples of the first image, which must still read 100 + 10 + 2 = 112.
    copy->AllocatePixels();
    EXPECT_NE(copy->m_pPixels, first->m_pPixels);
    EXPECT_EQ(first->m_pPixels->m_nRefCount, 1);
    EXPECT_EQ(copy->m_pPixels->m_nRefCount, 1);
    EXPECT_EQ(first->GetPixel16(1, 1)[2], 112);
    EXPECT_EQ(copy->GetPixel16(1, 1)[2], 0xffff);
}

// The display buffer has no reference count, so each image needs its own. The file name is not
// copied either: if two images named one file, destroying either of them could remove it under the
// other.
TEST_F(ProjectTest, CopyOfTwentyFourBitImageCopiesTheDisplay) {
    CImage* first = m_project.Add(new CImage);
    FillImage8(first, 2, 1, [](int x, int, int k) { return uint8_t(x * 10 + k); });
    first->m_strPixelFile = "/nowhere/photo.jpg";
    CImage* copy = m_project.Add(first->Clone());
    ASSERT_NE(copy->m_pDisplay, nullptr);
    EXPECT_NE(copy->m_pDisplay, first->m_pDisplay);
    EXPECT_EQ(copy->GetDisplayRow(0)[4 + 2], 12);
    EXPECT_EQ(copy->m_strPixelFile, "");
    // The path is made up, and an image that still names a file when it is destroyed puts that
    // file in the deletion queue.
    first->m_strPixelFile.clear();
}

// The document remembers two imported images, and the accessors for display, 16-bit and corrected
// rows all count as a touch. A third image pushes out the older of the two.
TEST_F(ProjectTest, TouchingAThirdImportedImageSwapsOutTheOldest) {
    CRecordingImage* a = m_project.Add(new CRecordingImage);
    CRecordingImage* b = m_project.Add(new CRecordingImage);
    CRecordingImage* c = m_project.Add(new CRecordingImage);
    for (CRecordingImage* p : {a, b, c}) {
        FillImage8(p, 2, 2, [](int, int, int) { return uint8_t(5); });
        p->SetName("imported");
    }
    a->GetDisplayRow(0);
    b->GetRow16(0);
    EXPECT_EQ(Doc()->m_pRecentImported, b);
    EXPECT_EQ(Doc()->m_pPreviousImported, a);

    // A touch does not reorder the pair. That is why a is swapped out below although it was used
    // after b: the order is that of entry, not of last use.
    a->GetDisplayRow(0);   // one of the two: nothing changes
    EXPECT_EQ(Doc()->m_pRecentImported, b);
    EXPECT_EQ(a->m_nSwapOuts + b->m_nSwapOuts, 0);

    c->GetCorrectedRow(0, 0, 2);
    EXPECT_EQ(Doc()->m_pRecentImported, c);
    EXPECT_EQ(Doc()->m_pPreviousImported, b);
    EXPECT_EQ(a->m_nSwapOuts, 1);
    EXPECT_EQ(b->m_nSwapOuts + c->m_nSwapOuts, 0);
    // Untitled project: no swap file can be named, the pixels stay.
    EXPECT_EQ(a->m_strPixelFile, "");
    EXPECT_NE(a->m_pDisplay, nullptr);
    // Since nothing was freed, the image must not be marked dirty either; it would otherwise be
    // read or computed again for no reason.
    EXPECT_FALSE(a->m_bDirty);
}

TEST_F(ProjectTest, SwapOutKeepsImagesInUse) {
    CRecordingImage* a = m_project.Add(new CRecordingImage);
    FillImage8(a, 2, 2, [](int, int, int) { return uint8_t(5); });
    a->m_strPixelFile = "/nowhere/saved.bmp";   // a pixel file: swapping just frees
    // Three conditions are tried in turn: the current image stays, every image stays while
    // m_bDiscardImages is off, and only with both out of the way are the buffers freed and the
    // image marked dirty.
    Doc()->m_pCurrentImage = a;
    a->SwapOut();
    EXPECT_NE(a->m_pDisplay, nullptr);
    Doc()->m_pCurrentImage = nullptr;
    Doc()->m_bDiscardImages = false;   // "Keep all images in memory"
    a->SwapOut();
    EXPECT_NE(a->m_pDisplay, nullptr);
    Doc()->m_bDiscardImages = true;
    a->SwapOut();
    EXPECT_EQ(a->m_pDisplay, nullptr);
    EXPECT_TRUE(a->m_bDirty);
    a->m_strPixelFile.clear();
}

TEST_F(ProjectTest, ThumbnailIsNeverADependent) {
    CRecordingImage* image = m_project.Add(new CRecordingImage);
    image->SetWidth(2);
    image->SetHeight(2);
    auto* thumb = new CRecordingImage;
    // Not added to the project but handed to its owner below, so the document has to be set by
    // hand.
    thumb->SetDocument(Doc());
    thumb->m_pSource = image;
    thumb->SetWidth(1);
    thumb->SetHeight(1);
    image->m_pThumbnail = thumb;   // owned by the image

    // The thumbnail does have the image as its source, yet it must not count as a dependent; an
    // image with nothing but a thumbnail would otherwise look as if other images relied on it.
    EXPECT_FALSE(thumb->IsDerivedFrom(image));
    EXPECT_FALSE(image->HasDependents());
    CRecordingImage* derived = MakeDerived(m_project, image);
    derived->SetWidth(2);
    derived->SetHeight(2);
    EXPECT_TRUE(derived->IsDerivedFrom(image));
    EXPECT_FALSE(derived->IsDerivedFrom(nullptr));
    EXPECT_TRUE(image->HasDependents());

    image->Invalidate();
    // A thumbnail that was also reached by the walk over dependents would count 2 here.
    EXPECT_EQ(thumb->m_nInvalidates, 1);   // directly, not through the walk
    EXPECT_TRUE(thumb->m_bDirty);
    EXPECT_EQ(derived->m_nInvalidates, 1);
    EXPECT_TRUE(derived->m_bDirty);
    EXPECT_TRUE(image->m_bDirty);
}

// Rotating the photograph makes everything computed from it wrong, at each step of the chain,
// including the thumbnail that hangs on the middle image. Their saved files are forgotten and
// queued for deletion, exactly once each.
TEST_F(ProjectTest, RecipeChangeDiscardsFilesDownTheChain) {
    CImage* imported = m_project.Add(new CImage);
    imported->SetName("imported");
    imported->m_strPixelFile = "/photos/a.jpg";
    imported->SetWidth(4);
    imported->SetHeight(3);
    CRecordingImage* trimmed = MakeDerived(m_project, imported);
    trimmed->m_strPixelFile = "/p/project_trimmed_1.bmp";
    CRecordingImage* warped = MakeDerived(m_project, trimmed, "warped");
    warped->m_strPixelFile = "/p/project_warped_1.tiff";
    auto* thumb = new CImage;
    thumb->SetDocument(Doc());
    thumb->m_pSource = trimmed;
    thumb->SetWidth(2);
    thumb->SetHeight(2);
    thumb->m_strPixelFile = "/p/project_thumbnail_1.bmp";
    trimmed->m_pThumbnail = thumb;

    imported->Rotate(1);
    EXPECT_EQ(imported->m_nRotation, 1);
    EXPECT_EQ(imported->GetWidth(), 3);
    EXPECT_EQ(imported->GetHeight(), 4);
    EXPECT_EQ(imported->m_strPixelFile, "/photos/a.jpg");   // the photograph is not a recipe file
    EXPECT_EQ(trimmed->m_strPixelFile, "");
    EXPECT_EQ(warped->m_strPixelFile, "");
    EXPECT_EQ(thumb->m_strPixelFile, "");
    // The thumbnail also loses its size, as its source's proportions may have changed; here the
    // photograph goes from 4 x 3 to 3 x 4.
    EXPECT_EQ(thumb->GetWidth(), 0);
    EXPECT_TRUE(trimmed->m_bDirty);
    EXPECT_TRUE(warped->m_bDirty);
    const auto& q = Doc()->m_pendingDeletes;
    for (const char* f : {"/p/project_trimmed_1.bmp", "/p/project_warped_1.tiff", "/p/project_thumbnail_1.bmp"})
        EXPECT_EQ(std::count(q.begin(), q.end(), f), 1) << f;
    EXPECT_EQ(std::count(q.begin(), q.end(), "/photos/a.jpg"), 0);
    // The photograph belongs to the user, so its name is taken away before the image is destroyed.
    imported->m_strPixelFile.clear();
}

TEST_F(ProjectTest, RotationsAddUpModuloFour) {
    CImage* image = m_project.Add(new CImage);
    image->SetName("imported");
    image->SetWidth(5);
    image->SetHeight(2);
    // Turns are added modulo four, so 3 and then 1 gives 0. Each odd number of turns exchanges
    // width and height, an even number keeps them, and 0 changes nothing.
    struct Step { int turns, rotation, w, h; } steps[] = {
        {1, 1, 2, 5}, {1, 2, 5, 2}, {1, 3, 2, 5}, {1, 0, 5, 2},   // four right turns: back
        {3, 3, 2, 5}, {1, 0, 5, 2},                               // left then right: back
        {2, 2, 5, 2}, {0, 2, 5, 2}, {2, 0, 5, 2}};
    for (const Step& s : steps) {
        image->Rotate(s.turns);
        EXPECT_EQ(image->m_nRotation, s.rotation);
        EXPECT_EQ(image->GetWidth(), s.w);
        EXPECT_EQ(image->GetHeight(), s.h);
    }
}

TEST_F(ProjectTest, DetachingKeepsDependentsAsStandaloneImages) {
    CImage* imported = m_project.Add(new CImage);
    imported->SetName("imported");
    CRecordingImage* trimmed = MakeDerived(m_project, imported);
    CRecordingImage* warped = MakeDerived(m_project, trimmed, "warped");
    CRecordingImage* other = MakeDerived(m_project, nullptr, "stitched");

    // Marks are shared working state, so they are cleared before a new walk. MarkDependents
    // follows the whole chain, reaching warped through trimmed. Clearing the mark of imported
    // afterwards keeps it out of the detaching.
    CImage::ClearAllMarks();
    imported->MarkDependents();
    imported->ClearMark();
    EXPECT_TRUE(trimmed->m_bMark && warped->m_bMark);
    EXPECT_FALSE(other->m_bMark);
    CImage::DetachMarkedImages();
    for (CImage* p : {(CImage*)trimmed, (CImage*)warped}) {
        // A detached image can no longer be computed again, so its pixels are all that is left of
        // it. Both save modes change to 1, while the unmarked image keeps its recipe and mode 2.
        EXPECT_FALSE(p->m_bHasRecipe);
        EXPECT_EQ(p->m_pSource, nullptr);
        EXPECT_EQ(p->m_nProjectSaveMode, 1);
        EXPECT_EQ(p->m_nArchiveSaveMode, 1);
    }
    EXPECT_TRUE(other->m_bHasRecipe);
    EXPECT_EQ(other->m_nProjectSaveMode, 2);
}

TEST_F(ProjectTest, ImageWithoutFileOrRecipeBecomesLightGrey) {
    CImage* image = m_project.Add(new CImage);
    // The fields are written directly because SetWidth and SetHeight would allocate a buffer, and
    // the case needs an image that has a size but no pixels.
    image->m_nWidth = 2;
    image->m_nHeight = 1;
    image->m_bDirty = true;
    const uint8_t* row = image->GetDisplayRow(0);
    EXPECT_EQ(row, nullptr);   // no update on display access
    image->EnsureDisplayBuffer();
    ASSERT_NE(image->m_pDisplay, nullptr);
    // The grey fills all four bytes of each of the two pixels. The image then counts as fully
    // computed and clean, so it is not tried again on every access.
    for (int i = 0; i < 8; i++) EXPECT_EQ(image->m_pDisplay[i], 0xe0);
    EXPECT_EQ(image->m_rcComputed, (CPixelRect{0, 2, 0, 1}));
    EXPECT_FALSE(image->m_bDirty);
}

TEST_F(ProjectTest, ImproveQualitySamplesEveryPixel) {
    Doc()->m_bUse45BitPixels = true;
    CRecordingImage* image = MakeDerived(m_project, nullptr);
    image->SetWidth(3);
    image->SetHeight(2);
    image->m_strPixelFile = "/p/project_trimmed_2.tiff";
    // Improving replaces the pixels by direct samples through Sample16, without any ComputeRect.
    // The saved file holds the old quality and so is dropped and queued.
    image->Update(1);
    EXPECT_EQ(image->m_nQuality, 1);
    EXPECT_EQ(image->m_rcComputed, (CPixelRect{0, 3, 0, 2}));
    EXPECT_EQ(image->m_strPixelFile, "");
    EXPECT_EQ(Doc()->m_pendingDeletes.back(), "/p/project_trimmed_2.tiff");
    // Sampled at the centres: (2 x + 1) 100 + (2 y + 1) 10 + k.
    EXPECT_EQ(image->GetPixel16(1, 2)[1], 500 + 30 + 1);
    EXPECT_EQ(image->GetPixel16(0, 0)[0], 110);
    EXPECT_TRUE(image->m_computed.empty());
    image->Update(1);   // held: nothing to do
    EXPECT_EQ(image->GetPixel16(0, 0)[0], 110);
}

TEST_F(ProjectTest, ApplyDecorationsResetsQuality) {
    CImage* image = m_project.Add(new CImage);
    image->m_nQuality = 1;
    // New decorations change what the image shows, so an improved image drops back to quality 0
    // and must be computed again, even when the list is null.
    EXPECT_TRUE(image->ApplyDecorations(nullptr));
    EXPECT_EQ(image->m_nQuality, 0);
    EXPECT_TRUE(image->m_bDirty);
    EXPECT_EQ(image->QueryApply(nullptr), 1);
    EXPECT_EQ(image->OnViewLButtonDown(nullptr, 0, 1, 1), nullptr);
    // The image menu, only when the image is the one shown.
    EXPECT_EQ(image->GetViewContextMenu(nullptr, 0, 0, image), 184);
    EXPECT_EQ(image->GetViewContextMenu(nullptr, 0, 0, nullptr), 0);
}

TEST_F(ProjectTest, DestroyingAnImageQueuesItsSavedFile) {
    std::string dir = m_project.TempDir();
    std::string saved = dir + "/project_trimmed_1.bmp";
    // Ends in "$" as swap files do. The name alone must not be enough for an immediate deletion;
    // only files that this process wrote as swap files are treated that way.
    std::string foreign = dir + "/foreign.bmp$";
    std::ofstream(saved) << "x";
    std::ofstream(foreign) << "x";
    CImage* a = m_project.Add(new CImage);
    a->m_strPixelFile = saved;
    CImage* b = m_project.Add(new CImage);
    b->m_strPixelFile = foreign;   // not a swap file of this process
    Doc()->RemoveImage(a);
    Doc()->RemoveImage(b);
    // Saved files are only queued, so they still exist after the image is gone. Swap files, in
    // contrast, disappear at once (see the swap tests below).
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    const auto& q = Doc()->m_pendingDeletes;
    EXPECT_EQ(std::count(q.begin(), q.end(), saved), 1);
    EXPECT_EQ(std::count(q.begin(), q.end(), foreign), 1);
}

TEST(CImageLiveListTest, ImagesRegisterAndUnregister) {
    // Other images may be alive already, so positions are taken relative to the count before. New
    // images go to the end of the list, and the destructor takes them out.
    size_t before = CImage::LiveImages().size();
    {
        CImage a, b;
        ASSERT_EQ(CImage::LiveImages().size(), before + 2);
        EXPECT_EQ(CImage::LiveImages()[before], &a);
        EXPECT_EQ(CImage::LiveImages()[before + 1], &b);
    }
    EXPECT_EQ(CImage::LiveImages().size(), before);
}

// ---------------------------------------------------------------------------
// Decorations

TEST_F(ProjectTest, SetDecorationsKeepsClonesButNoPreview) {
    CImage* image = m_project.Add(new CImage);
    CDecoration corner(1, 2, 3, 4);
    CPreviewRect preview(CRect{10, 10, 60, 60});
    CCropRect crop(CRect{5, 6, 25, 26});
    // The list points to objects on the stack, so the image has to keep clones; storing the
    // pointers would make it delete or use objects it does not own. The preview is skipped, which
    // moves the crop rectangle from index 2 to 1.
    CDecorationList list{&corner, &preview, &crop};
    image->SetDecorations(&list);
    ASSERT_EQ(image->m_decorations.size(), 2u);
    EXPECT_NE(image->m_decorations[0], &corner);
    EXPECT_EQ(image->m_decorations[0]->GetPosition().x, 1);
    EXPECT_NE(dynamic_cast<CCropRect*>(image->m_decorations[1]), nullptr);

    CImage* copy = m_project.Add(image->Clone());
    ASSERT_EQ(copy->m_decorations.size(), 2u);
    EXPECT_NE(copy->m_decorations[0], image->m_decorations[0]);

    CDecoration* kept = image->m_decorations[0];
    // Ownership passes to the caller here, hence the delete below.
    image->RemoveDecoration(kept);   // taken out, not deleted
    EXPECT_EQ(image->m_decorations.size(), 1u);
    delete kept;
    image->SetDecorations(nullptr);
    EXPECT_TRUE(image->m_decorations.empty());
}

TEST_F(ProjectTest, ShowDecorationsGivesTheViewClones) {
    CImage* image = m_project.Add(new CImage);
    CDecoration a(1, 1, 2, 2), b(5, 5, 2, 2);
    CDecorationList list{&a, &b};
    image->SetDecorations(&list);
    CFakePanoramaView view;
    image->ShowDecorations(&view);
    ASSERT_EQ(view.GetDecorations()->size(), 2u);
    EXPECT_EQ((*view.GetDecorations())[0]->GetPosition().x, 1);
    EXPECT_EQ((*view.GetDecorations())[1]->GetPosition().x, 5);
    // View and image each hold their own objects, so edits in the view reach the image only when
    // they are applied.
    EXPECT_NE((*view.GetDecorations())[0], image->m_decorations[0]);
    EXPECT_TRUE(view.m_bChanged);
    image->m_nQuality = 1;
    EXPECT_TRUE(image->ApplyViewDecorations(&view));
    EXPECT_EQ(image->m_nQuality, 0);
}

// ---------------------------------------------------------------------------
// Swap files

namespace {
// A derived image whose swap file name is fixed by the test; the pixels it
// computes are a constant, so a recomputation is visible.
class CSwappableImage : public CRecordingImage {
public:
    std::string MakeFileName(const std::string&, const std::string& ext) override {
        // An empty name means that no swap file can be named. The extension handed in carries the
        // marks of a swap file, as in "$.bmp$", so the tests expect those at the end of the path.
        return m_strSwapName.empty() ? "" : m_strSwapName + ext;
    }
    std::string m_strSwapName;
};
}  // namespace

TEST_F(ProjectTest, SwapOutWritesReadsBackAndDeletesTheSwapFile) {
    m_project.SetProjectPath();
    auto* image = m_project.Add(new CSwappableImage);
    image->m_strSwapName = m_project.TempDir() + "/project_imported_3";
    FillImage8(image, 3, 2, [](int x, int y, int k) { return uint8_t(10 * x + 100 * y + k); });
    // Swapping out writes the pixels as they stand and sets the rotation back to 0; the file read
    // back must not be turned once more, and the width is still 3 below.
    image->m_nRotation = 1;
    image->SwapOut();
    const std::string swap = m_project.TempDir() + "/project_imported_3$.bmp$";
    EXPECT_EQ(image->m_strPixelFile, swap);
    EXPECT_TRUE(std::filesystem::exists(swap));
    EXPECT_EQ(image->m_nRotation, 0);
    EXPECT_EQ(image->m_pDisplay, nullptr);
    EXPECT_TRUE(image->m_bDirty);

    image->EnsureDisplayBuffer();   // read back through the pixel-file path
    EXPECT_FALSE(image->m_bDirty);
    ASSERT_NE(image->GetDisplayRow(1), nullptr);
    // Blue, green and red differ by one, so index 1 also checks the channel order: 20 + 100 + 1 =
    // 121.
    EXPECT_EQ(image->GetDisplayRow(1)[2 * 4 + 1], 10 * 2 + 100 + 1);
    EXPECT_EQ(image->GetWidth(), 3);

    Doc()->RemoveImage(image);
    EXPECT_FALSE(std::filesystem::exists(swap));
}

TEST_F(ProjectTest, SwapOutOutsideTheProjectFolderIsRefused) {
    m_project.SetProjectPath();
    auto* image = m_project.Add(new CSwappableImage);
    // The folder is created so that a write there would succeed; the refusal is then due to the
    // place and not to a failed write. The pixels must stay, as nothing else holds them.
    std::filesystem::create_directories(m_project.TempDir() + "/elsewhere");
    image->m_strSwapName = m_project.TempDir() + "/elsewhere/x";
    FillImage8(image, 2, 2, [](int, int, int) { return uint8_t(1); });
    image->SwapOut();
    EXPECT_EQ(image->m_strPixelFile, "");
    EXPECT_NE(image->m_pDisplay, nullptr);
    EXPECT_FALSE(std::filesystem::exists(m_project.TempDir() + "/elsewhere/x$.bmp$"));
}

TEST_F(ProjectTest, LostOrDamagedSwapFileFallsBackToTheRecipe) {
    m_project.SetProjectPath();
    // Missing and unreadable files must end alike: the name is dropped, so the bad file is not
    // tried again, and the image stays dirty for its recipe.
    for (bool damaged : {false, true}) {
        auto* image = m_project.Add(new CSwappableImage);
        image->m_bHasRecipe = true;
        image->m_strSwapName = m_project.TempDir() + (damaged ? "/damaged" : "/lost");
        FillImage8(image, 2, 2, [](int, int, int) { return uint8_t(1); });
        image->SwapOut();
        ASSERT_FALSE(image->m_strPixelFile.empty());
        if (damaged)
            std::ofstream(image->m_strPixelFile, std::ios::trunc) << "not a bitmap at all";
        else
            std::filesystem::remove(image->m_strPixelFile);
        image->Update(0);
        EXPECT_EQ(image->m_strPixelFile, "") << damaged;
        EXPECT_TRUE(image->m_bDirty) << damaged;   // the class recomputes it
    }
}

TEST_F(ProjectTest, CorrectionChangeRerendersWithoutRecomputing) {
    Doc()->m_bUse45BitPixels = true;
    CRecordingImage* image = MakeDerived(m_project, nullptr);
    image->SetWidth(4);
    image->SetHeight(4);   // background 0xffff samples
    image->RenderDisplayAll();
    // Rendering first has the area computed, and the last strip covers it all. The second
    // rendering needs no new samples, only new display bytes: 0xffff turned negative is 0.
    EXPECT_EQ(image->m_computed.back(), (std::array<int, 4>{0, 0, 4, 4}));
    EXPECT_EQ(image->GetDisplayRow(3)[0], 0xff);
    image->m_computed.clear();

    Doc()->m_colorCorrection.m_bNegative = true;
    Doc()->m_colorCorrection.BuildTables();
    image->RenderDisplayAll();
    EXPECT_TRUE(image->m_computed.empty());
    EXPECT_EQ(image->GetDisplayRow(3)[0], 0);
    EXPECT_EQ(image->GetDisplayRow(3)[3], 0);
}

TEST_F(ProjectTest, SwapFileOfA45BitImageIsASixteenBitTiffBesideTheProject) {
    Doc()->m_bUse45BitPixels = true;
    const std::string project = m_project.SetProjectPath("trip.pan");
    CImage* image = m_project.Add(new CImage);
    image->SetName("trimmed");
    image->m_bHasRecipe = true;
    FillImage16(image, 3, 2, [](int x, int y, int k) { return uint16_t(1001 * x + 300 * y + k); });
    image->SwapOut();
    // The name is put together from the project's name, the image's name and a number. The
    // extension follows the store: TIFF for 16-bit samples, BMP for the 24-bit image above.
    const std::string swap = m_project.TempDir() + "/trip_trimmed_1$.tiff$";
    EXPECT_EQ(image->m_strPixelFile, swap);
    EXPECT_TRUE(std::filesystem::exists(swap));
    EXPECT_EQ(image->m_pPixels, nullptr);

    // Read back as stored (16 bits, bit 0 kept).
    EXPECT_EQ(image->GetPixel16(1, 2)[1], 2002 + 300 + 1);
    EXPECT_EQ(image->GetPixel16(0, 1)[2], 1001 + 2);
    Doc()->RemoveImage(image);
    EXPECT_FALSE(std::filesystem::exists(swap));
}

TEST_F(ProjectTest, SwapOutNeverReusesTheNameOfALiveSwapFile) {
    m_project.SetProjectPath("trip.pan");
    auto make = [&](int value) {
        CImage* image = m_project.Add(new CImage);
        image->SetName("trimmed");
        image->m_bHasRecipe = true;
        FillImage8(image, 2, 2, [value](int, int, int) { return uint8_t(value); });
        return image;
    };
    CImage* first = make(10);
    first->SwapOut();
    ASSERT_FALSE(first->m_strPixelFile.empty());
    // With the counters cleared, numbering starts again at a name the first image still uses.
    // Taking it would overwrite those pixels, and both images would read 200.
    Doc()->m_fileCounters.clear();   // as every save does
    CImage* second = make(200);
    second->SwapOut();
    ASSERT_FALSE(second->m_strPixelFile.empty());
    // Different names are not enough as proof, so both images are read back below and must show 10
    // and 200.
    EXPECT_NE(second->m_strPixelFile, first->m_strPixelFile);
    // Each reads its own pixels back.
    first->Update(0);
    second->Update(0);
    ASSERT_NE(first->GetDisplayRow(0), nullptr);
    ASSERT_NE(second->GetDisplayRow(0), nullptr);
    EXPECT_EQ(first->GetDisplayRow(0)[0], 10);
    EXPECT_EQ(second->GetDisplayRow(0)[0], 200);
}

// ---------------------------------------------------------------------------
// Pixel files that cannot be read

namespace {
// A TIFF that opens and has a size, but whose picture libtiff cannot decode
// (a transparency mask is no colour model).
void WriteUndecodableTiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // ASSERT leaves only this function, not the test that called it, and works here because the
    // function returns void.
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MASK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint8_t row[1] = {0xa0};
    for (uint32_t y = 0; y < 2; y++) TIFFWriteScanline(tif, row, y, 0);
    TIFFClose(tif);
}
}  // namespace

TEST_F(ProjectTest, UndecodablePhotographBecomesLightGreyOnce) {
    const std::string path = m_project.TempDir() + "/mask.tif";
    WriteUndecodableTiff(path);
    CImage* image = m_project.Add(new CImage);
    image->SetName("imported");
    // Attaching takes only the size from the file and leaves the image dirty; that the picture
    // cannot be decoded shows up at the first access to its pixels.
    ASSERT_TRUE(image->AttachFile(path.c_str()));
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_TRUE(image->m_bDirty);

    size_t before = m_project.m_host.m_messages.size();
    // Two rows are read to show that the failure is dealt with once: the first access fills the
    // image with grey and may give a message, the second finds it clean.
    for (int row = 0; row < 2; row++) {
        const uint16_t* p = image->GetCorrectedRow(row, 0, 4);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 0xe0 << 8);
    }
    EXPECT_FALSE(image->m_bDirty);
    EXPECT_EQ(image->m_strPixelFile, path);   // tried again after the next invalidation
    EXPECT_LE(m_project.m_host.m_messages.size(), before + 1);
    image->m_strPixelFile.clear();
}

TEST_F(ProjectTest, CancelledReadStaysDirtyWithAStore) {
    CImage* source = m_project.Add(new CImage);
    FillImage8(source, 3, 2, [](int x, int, int) { return uint8_t(x); });
    const std::string path = m_project.TempDir() + "/photo.bmp";
    ASSERT_TRUE(source->WriteFile(path.c_str()));

    CImage* image = m_project.Add(new CImage);
    image->SetName("imported");
    ASSERT_TRUE(image->AttachFile(path.c_str()));
    // A cancelled read is not a failed one. The caller still gets a row to work with, but the
    // image stays dirty and keeps its file, so the next access reads it again.
    CVistaloomApp::Get()->m_nAbortRequest = 2;
    const uint16_t* p = image->GetCorrectedRow(0, 0, 3);
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(image->m_bDirty);
    EXPECT_EQ(image->m_strPixelFile, path);
    // The request belongs to the application and not to the image, so it has to be withdrawn
    // before the second try.
    CVistaloomApp::Get()->m_nAbortRequest = 0;
    p = image->GetCorrectedRow(0, 0, 3);
    EXPECT_FALSE(image->m_bDirty);
    // The blue of column 2 was written as 2 and comes back widened to 2 << 8 = 512, which shows
    // that the real pixels have been read this time.
    EXPECT_EQ(p[3 * 2], 2 << 8);
    image->m_strPixelFile.clear();
}
