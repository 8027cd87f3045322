/*
 * Drives a panorama document through its public calls and checks its image lists, its modified
 * flag and the hints it sends to its views. A scripted host stands in for the application and
 * collects the auto-save posts, a recording view keeps the hints, and counting images tell a
 * recomputation from a mere redraw. Images are created with new and handed to the document, which
 * deletes them. Tests that look at the modified flag or at hints often clear the flag or attach
 * the view after the set-up, because adding images already changes both.
 */
#include <gtest/gtest.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "stitch/CAlignableImage.h"
#include "support/CScriptedHost.h"

namespace {

// Records what the document tells its views.
class CRecordingView : public CView {
public:
    // Hints are kept in order of arrival, so size() counts the notifications and back() is the
    // latest. The object pointer is stored without ownership.
    void OnUpdate(CView*, long lHint, CObject* pHint) override { m_hints.push_back({lHint, pHint}); }
    std::vector<std::pair<long, CObject*>> m_hints;
};

// Counts the refresh calls the document makes on its images.
class CCountingImage : public CImage {
public:
    // The two overrides below only count and do not call CImage, so a refresh costs no pixel work
    // and leaves the image's state alone.
    explicit CCountingImage(const char* name) { SetName(name); }
    void OnRecipeChanged() override { m_nRecipeChanged++; }
    void InvalidateDisplay() override { m_nDisplayInvalidated++; }
    int m_nRecipeChanged = 0, m_nDisplayInvalidated = 0;
};

// The host is set in SetUp and cleared in TearDown, but m_doc lives as long as the fixture: it is
// built before the first and destroyed after the second, when no host is set.
class CPanoramaDocTest : public ::testing::Test {
protected:
    void SetUp() override { CHost::Set(&m_host); }
    void TearDown() override { CHost::Set(nullptr); }

    // The document takes ownership; the returned pointer is for comparing and dies with the
    // document or with OnNewDocument.
    CImage* Add(const char* name, CImageList& list) {
        CImage* p = new CCountingImage(name);
        m_doc.AddImage(p, list);
        return p;
    }

    CScriptedHost m_host;
    CPanoramaDoc m_doc;
    CRecordingView m_view;
};

// Adding to a list other than m_allImages also puts the image in m_allImages, without a second
// entry if it is there already.
TEST_F(CPanoramaDocTest, AddImageAppendsOnceAndMarksModifiedOnlyForOtherLists) {
    m_doc.AddView(&m_view);
    CImage* p = new CImage;
    m_doc.AddImage(p, m_doc.m_allImages);
    EXPECT_FALSE(m_doc.IsModified());
    m_doc.AddImage(p, m_doc.m_workingImages);
    m_doc.AddImage(p, m_doc.m_workingImages);
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_allImages, CImageList{p});
    EXPECT_EQ(m_doc.m_workingImages, CImageList{p});
    // Three calls give three hints, although the last one changed no list.
    ASSERT_EQ(m_view.m_hints.size(), 3u);
    for (auto& h : m_view.m_hints) EXPECT_EQ(h, (std::pair<long, CObject*>{1, p}));
}

// Removal has to reach the lists and the single pointers such as m_pCurrentImage, since a pointer
// left behind would refer to an image the document no longer holds. Pointers to other images stay:
// b is still m_pPreviousImported.
TEST_F(CPanoramaDocTest, RemoveImageClearsEveryReferenceToIt) {
    CImage* a = Add("imported", m_doc.m_importedImages);
    CImage* b = Add("imported", m_doc.m_importedImages);
    m_doc.m_pRecentImported = a;
    m_doc.m_pPreviousImported = b;
    m_doc.m_pCurrentImage = a;
    // The two additions set the flag, so it is cleared here; the view is attached afterwards so
    // that it records the removal's hint alone.
    m_doc.SetModifiedFlag(false);
    m_doc.AddView(&m_view);
    m_doc.RemoveImage(a);
    EXPECT_EQ(m_doc.m_allImages, CImageList{b});
    EXPECT_EQ(m_doc.m_importedImages, CImageList{b});
    EXPECT_EQ(m_doc.m_pRecentImported, nullptr);
    EXPECT_EQ(m_doc.m_pPreviousImported, b);
    EXPECT_EQ(m_doc.m_pCurrentImage, nullptr);
    EXPECT_TRUE(m_doc.IsModified());
    ASSERT_EQ(m_view.m_hints.size(), 1u);
    EXPECT_EQ(m_view.m_hints[0].first, 0);

    // An image only in the owner list: removed without marking the project.
    CImage* c = new CImage;
    m_doc.AddImage(c, m_doc.m_allImages);
    m_doc.SetModifiedFlag(false);
    m_doc.RemoveImages({c});
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_doc.m_allImages, CImageList{b});
}

// The selected images leave the list and go back in, in list order, before the first unselected
// image at or after the anchor. For selection {A, E} and anchor C, the rest is B, C, D and the
// pair lands before C, giving B, A, E, C, D.
TEST_F(CPanoramaDocTest, MoveImagesFollowsTheAnchorRules) {
    CImage* img[5];
    for (CImage*& p : img) p = Add("trimmed", m_doc.m_workingImages);
    CImage *A = img[0], *B = img[1], *C = img[2], *D = img[3], *E = img[4];
    struct Case { CImageList selection; CImage* before; CImageList expected; };
    const Case cases[] = {
        {{C, D}, B, {A, C, D, B, E}},
        {{C, D}, C, {A, B, C, D, E}},        // anchor selected: before E
        {{C, D}, nullptr, {A, B, E, C, D}},  // no anchor: at the end
        {{D, C}, A, {C, D, A, B, E}},        // list order, not selection order
        {{D, E}, D, {A, B, C, D, E}},        // nothing unselected after D: at the end
        {{A, E}, C, {B, A, E, C, D}},
    };
    for (const Case& c : cases) {
        CImageList list = {A, B, C, D, E};
        // Cleared per case, which shows that a move sets the flag even when the order ends as it
        // began, as with {C, D} before C.
        m_doc.SetModifiedFlag(false);
        m_doc.MoveImages(c.selection, c.before, list);
        EXPECT_EQ(list, c.expected);
        EXPECT_TRUE(m_doc.IsModified());
    }
}

// A correction change either recomputes an image or just redraws it, depending on whether its
// samples already contain the correction. The preview ends with view hint 3 and the final
// application with hint 0.
TEST_F(CPanoramaDocTest, CorrectionRefreshDependsOnThe45BitSetting) {
    auto* a = new CCountingImage("imported");
    auto* b = new CCountingImage("trimmed");
    m_doc.AddImage(a, m_doc.m_importedImages);
    m_doc.AddImage(b, m_doc.m_workingImages);
    m_doc.AddView(&m_view);
    // The colour tool on: imported images keep 48-bit samples (only their
    // rendering changes); derived 24-bit images are recomputed.
    m_doc.m_bColorToolDisabled = false;
    a->SetDocument(&m_doc);
    b->SetDocument(&m_doc);
    m_doc.ApplyCorrectionPreview();
    // The sum being 1 shows that an image gets one of the two calls, not both and not neither; the
    // check two lines below says which one.
    EXPECT_EQ(a->m_nDisplayInvalidated + a->m_nRecipeChanged, 1);
    EXPECT_EQ(b->m_nDisplayInvalidated + b->m_nRecipeChanged, 1);
    EXPECT_EQ(a->m_nDisplayInvalidated, a->Uses48BitStore() ? 1 : 0);
    EXPECT_EQ(m_view.m_hints.back().first, 3);
    m_doc.ApplyCorrection();
    // Counts add up over both calls: an image without the 48-bit store has been recomputed by the
    // preview and again by the final application, hence 2.
    EXPECT_EQ(b->m_nRecipeChanged, b->Uses48BitStore() ? 1 : 2);
    EXPECT_EQ(m_view.m_hints.back().first, 0);

    // With 45-bit pixels every image keeps its samples: only the views change.
    m_doc.m_bUse45BitPixels = true;
    // The four counters are summed before the calls, so an extra refresh of either kind on either
    // image would change the total.
    int before = a->m_nRecipeChanged + a->m_nDisplayInvalidated + b->m_nRecipeChanged + b->m_nDisplayInvalidated;
    m_doc.ApplyCorrectionPreview();
    m_doc.ApplyCorrection();
    EXPECT_EQ(a->m_nRecipeChanged + a->m_nDisplayInvalidated + b->m_nRecipeChanged + b->m_nDisplayInvalidated, before);
    EXPECT_EQ(m_view.m_hints.back().first, 0);
}

// Three conditions must hold together for a post: auto-save on, a view attached, and the flag
// being set rather than cleared.
TEST_F(CPanoramaDocTest, ModifiedFlagPostsAutoSaveOnlyWithAutoSaveAndAView) {
    struct Case { bool bAutoSave, bView, bModified; size_t posts; };
    const Case cases[] = {
        {true, true, true, 1}, {true, false, true, 0}, {false, true, true, 0}, {true, true, false, 0}};
    for (const Case& c : cases) {
        // A new document per case starts without views, while the host is shared and has its list
        // of posts cleared.
        CPanoramaDoc doc;
        m_host.m_autoSaves.clear();
        doc.m_bAutoSave = c.bAutoSave;
        if (c.bView) doc.AddView(&m_view);
        doc.SetModifiedFlag(c.bModified);
        EXPECT_EQ(doc.IsModified(), c.bModified);
        ASSERT_EQ(m_host.m_autoSaves.size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(m_host.m_autoSaves[0], &doc);
        }
    }
}

// The m_bNew... fields hold what the properties dialog proposes; confirming compares them with the
// values in force, copies them over, and recomputes the images when one differs.
TEST_F(CPanoramaDocTest, ProjectPropertiesRecomputeOnlyWhenAPendingValueDiffers) {
    auto* a = new CCountingImage("imported");
    m_doc.AddImage(a, m_doc.m_importedImages);
    m_doc.m_colorCorrection.m_bNegative = true;

    // Turned on and off again before confirming: nothing changes.
    m_doc.m_bNew45BitPixels = m_doc.m_bUse45BitPixels;
    m_doc.m_bNewColorToolDisabled = m_doc.m_bColorToolDisabled;
    m_doc.SetModifiedFlag(false);
    m_doc.OnProjectPropertiesConfirmed();
    EXPECT_EQ(a->m_nRecipeChanged, 0);
    // Confirming marks the project modified even when no setting changed.
    EXPECT_TRUE(m_doc.IsModified());
    // Still 0xffff although m_bNegative is set, because 45-bit pixels are not in force yet; it
    // becomes 0 below once they are.
    EXPECT_EQ(m_doc.m_wBackground, 0xffff);

    auto* al = new CAlignableImage(a);
    al->SetDocument(&m_doc);
    // A gain ratio measured under the old pixel settings no longer applies, so the confirmation
    // must bring this nonzero value back to 0.
    al->m_fGainRatio = 1.5f;
    m_doc.AddImage(al, m_doc.m_allImages);
    m_doc.m_bNew45BitPixels = true;
    m_doc.m_bNewColorToolDisabled = false;
    m_doc.OnProjectPropertiesConfirmed();
    // Two settings changed together, yet the image is recomputed once.
    EXPECT_EQ(a->m_nRecipeChanged, 1);
    EXPECT_EQ(al->m_fGainRatio, 0.0f);
    EXPECT_TRUE(m_doc.m_bUse45BitPixels);
    EXPECT_FALSE(m_doc.m_bColorToolDisabled);
    EXPECT_EQ(m_doc.m_wBackground, 0);   // Negative in 45-bit mode
}

// The document itself stays usable, so its lists are emptied and its image pointers nulled along
// with the deletion.
TEST_F(CPanoramaDocTest, NewDocumentDeletesTheListedImages) {
    CImage* a = Add("imported", m_doc.m_importedImages);
    m_doc.m_pCurrentImage = a;
    m_doc.m_pRecentImported = a;
    EXPECT_TRUE(m_doc.OnNewDocument());
    EXPECT_TRUE(m_doc.m_allImages.empty());
    EXPECT_TRUE(m_doc.m_importedImages.empty());
    EXPECT_EQ(m_doc.m_pCurrentImage, nullptr);
    EXPECT_EQ(m_doc.m_pRecentImported, nullptr);
}

// An image owned by another listed image is deleted by its owner only.
TEST_F(CPanoramaDocTest, DestroyingDeletesEveryImageOnce) {
    // Allocated with new so that the destructor runs inside the test, where the live images can be
    // counted before and after.
    auto* doc = new CPanoramaDoc;
    CImage* a = new CImage;
    CImage* thumb = new CImage;
    // The thumbnail is now reachable twice, through a and through m_allImages, and must still be
    // deleted once.
    a->m_pThumbnail = thumb;
    doc->AddImage(thumb, doc->m_allImages);
    doc->AddImage(a, doc->m_importedImages);
    size_t live = CImage::LiveImages().size();
    delete doc;
    EXPECT_EQ(CImage::LiveImages().size(), live - 2);
}

// A line break in the notes becomes " - " in the title, the same separator that follows the base
// title. Empty notes drop the separator too.
TEST_F(CPanoramaDocTest, NotesMakeTheTitle) {
    m_doc.m_strBaseTitle = "alps.pan";
    m_doc.SetProjectNotes("day 1\r\nday 2", 500, 200);
    EXPECT_EQ(m_doc.GetTitle(), "alps.pan - day 1 - day 2");
    EXPECT_EQ(m_doc.m_nNotesWidth, 500);
    EXPECT_TRUE(m_doc.IsModified());
    m_doc.SetProjectNotes("", 400, 300);
    EXPECT_EQ(m_doc.GetTitle(), "alps.pan");
}

// A filter is a run of description|pattern pairs closed by "||", the form MFC file dialogs take.
TEST_F(CPanoramaDocTest, FileDialogsCarryTheirFiltersAndFlags) {
    CFileDialogRequest p = m_doc.GetProjectFileDialog("alps");
    EXPECT_TRUE(p.m_bSave);
    EXPECT_TRUE(p.m_bOverwritePrompt);
    EXPECT_EQ(p.m_strDefaultExt, ".pan");
    EXPECT_EQ(p.m_strFilter, "Vistaloom Files (*.pan)|*.pan|All Files (*.*)|*.*||");
    EXPECT_EQ(p.m_strInitialName, "alps");
    CFileDialogRequest v = m_doc.GetSaveViewDialog("");
    EXPECT_EQ(v.m_strDefaultExt, ".tif");
    EXPECT_EQ(v.m_strFilter, "TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|Windows BMP (*.bmp)|*.bmp|All files (*.*)|*.*||");
    CFileDialogRequest i = m_doc.GetImportDialog("");
    EXPECT_TRUE(i.m_bMustExist);
    EXPECT_EQ(i.m_strDefaultExt, ".tiff");
}

}  // namespace
