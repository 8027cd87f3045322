#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "project/CProjectLock.h"
#include "support/CScriptedHost.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted, without the lock file of an open project.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A 24-bit image without a document whose pixels are all value.
void FillImage(CImage& img, int w, int h, uint8_t value) {
    // The size is set before a row is asked for. A row holds four bytes per pixel: the three
    // colour bytes get the same value, so their order does not matter to a test, and the fourth is
    // zero.
    img.SetWidth(w);
    img.SetHeight(h);
    for (int y = 0; y < h; y++) {
        uint8_t* row = img.GetDisplayRow(y);
        for (int x = 0; x < w; x++) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
            row[4 * x + 3] = 0;
        }
    }
}

class SaveWithProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is in place before the test body makes its documents. TearDown takes it out
        // again after the body's locals are gone and before m_host itself is destroyed.
        CHost::Set(&m_host);
        m_dir = std::string(VISTALOOM_BINARY_DIR) + "/save_test/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Clears what a run that stopped before TearDown may have left, since a stray file would
        // change the listings. The folder carries the running test's name, so the tests of this
        // fixture do not share files.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir + "photos");
        m_project = m_dir + "alps.pan";
    }
    void TearDown() override {
        CHost::Set(nullptr);
        fs::remove_all(m_dir);
    }

    // Writes the photograph from a temporary image that belongs to no document, into the
    // subfolder. The project's own files go one level up, so a copy made by a save is told from
    // its original by its folder.
    std::string Photo(const char* name, int w, int h, uint8_t value) {
        std::string path = m_dir + "photos/" + name;
        CImage img;
        FillImage(img, w, h, value);
        EXPECT_TRUE(img.WriteFile(path.c_str()));
        return path;
    }

    // Attaches the image to an existing file and puts it in the imported list. The caller gets a
    // plain pointer for its checks and must not delete it, because the document's list holds it.
    CImage* Import(CPanoramaDoc& doc, const std::string& path) {
        CImage* p = new CImage;
        p->SetName("imported");
        p->SetDocument(&doc);
        EXPECT_TRUE(p->AttachFile(path.c_str()));
        p->SetCorrection(&doc.m_colorCorrection);
        doc.AddImage(p, doc.m_importedImages);
        return p;
    }

    // A derived image whose pixels are in memory (its recipe computes nothing).
    CImage* Derived(CPanoramaDoc& doc, CImage* pSource, const char* kind, int w, int h, uint8_t value) {
        CImage* p = new CImage;
        p->SetName(kind);
        p->SetDocument(&doc);
        p->SetCorrection(&doc.m_colorCorrection);
        p->m_pSource = pSource;
        // With a recipe set, a save may fall back to storing the recipe when the pixels are not
        // written. The test of an unwritable pixel file clears this flag to take that way out.
        p->m_bHasRecipe = true;
        p->m_bRotatable = false;
        FillImage(*p, w, h, value);
        doc.AddImage(p, doc.m_workingImages);
        return p;
    }

    // m_dir ends with a slash, so the name is simply appended.
    std::string Path(const std::string& name) const { return m_dir + name; }

    CScriptedHost m_host;
    std::string m_dir, m_project;
};

TEST_F(SaveWithProjectTest, NamesAreMadeAndRecognisedAsGenerated) {
    CPanoramaDoc doc;
    CImage t, th;
    t.SetDocument(&doc);
    t.SetName("trimmed");
    th.SetDocument(&doc);
    th.SetName("imported thumbnail");
    EXPECT_EQ(t.MakeFileName("", ".bmp"), "");
    EXPECT_EQ(t.MakeFileName("D:\\trips\\alps.pan", ".bmp"), "D:\\trips\\alps_trimmed_1.bmp");
    EXPECT_EQ(t.MakeFileName("D:\\trips\\alps.pan", ".bmp"), "D:\\trips\\alps_trimmed_2.bmp");
    EXPECT_EQ(th.MakeFileName("/t/alps.pan", ".tiff"), "/t/alps_imported_thumbnail_1.tiff");
    EXPECT_EQ(t.MakeFileName("/t/alps.pan", "$.bmp$"), "/t/alps_trimmed_3$.bmp$");
    EXPECT_EQ(doc.m_fileCounters["trimmed"], "3");

    struct Case { const char* path; const char* project; bool generated; };
    const Case cases[] = {
        {"/t/alps_trimmed_2.bmp", "/t/alps.pan", true},
        {"/t/alps_imported_thumbnail_1.tiff", "/t/alps.pan", true},
        {"/t/alps_trimmed_3$.bmp$", "/t/alps.pan", true},
        {"D:\\trips\\alps_trimmed_2.bmp", "D:\\trips\\alps.pan", true},
        {"/t/Alps_trimmed_2.bmp", "/t/alps.pan", false},        // case-sensitive
        {"/t/alps_trimmed_2.bmp", "/u/alps.pan", false},        // another folder
        {"/t/alps2_trimmed_2.bmp", "/t/alps.pan", false},       // another project
        {"/photos/IMG_0001.jpg", "/t/alps.pan", false},
        {"/t/alps_1.bmp", "/t/alps.pan", false},
        {"/t/trimmed.bmp", "/t/alps.pan", false},               // no "_" at all
        {"", "/t/alps.pan", false},
        // Only names this system makes: a known kind, a counter, a pixel file's extension.
        {"/t/alps_IMG_1.jpg", "/t/alps.pan", false},
        {"/t/alps_IMG_1.bmp", "/t/alps.pan", false},
        {"/t/alps_day1_a.tiff", "/t/alps.pan", false},
        {"/t/PXL_20240101_1.jpg", "/t/PXL.pan", false},
        {"/t/alps_trimmed_2.jpg", "/t/alps.pan", false},
        {"/t/alps_trimmed_02.bmp", "/t/alps.pan", false},
        {"/t/alps_trimmed_x.bmp", "/t/alps.pan", false},
        {"/t/alps_trimmed_2.bmp$", "/t/alps.pan", true},
        {"/t/alps_imported_thumbnail_x_1.tiff", "/t/alps.pan", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CPanoramaDoc::IsGeneratedFileName(c.path, c.project), c.generated) << c.path;
}

TEST_F(SaveWithProjectTest, ProjectAndArchiveDefaultsFollowTheFlags) {
    CPanoramaDoc doc;
    CImage* imp = new CImage;
    imp->SetName("imported");
    doc.AddImage(imp, doc.m_importedImages);
    CImage* thumb = new CImage;
    thumb->SetName("imported thumbnail");
    imp->m_pThumbnail = thumb;
    // The order matters: the position of a kind is its index in m_bProjectSave and m_bArchiveSave.
    // Index 6, beyond this list, is the thumbnail flag.
    const char* kinds[] = {"trimmed", "warped", "stitched", "cropped", "enhanced", "resized"};
    CImage* derived[6];
    for (int k = 0; k < 6; k++) {
        derived[k] = new CImage;
        derived[k]->SetName(kinds[k]);
        doc.AddImage(derived[k], doc.m_allImages);   // not listed: no thumbnail rule
    }
    CImage* alignable = new CImage;
    alignable->SetName("alignable");
    doc.AddImage(alignable, doc.m_allImages);

    for (int k = 0; k < 6; k++) {
        // The two flag arrays get opposite patterns: at k = 0 the project saves pixels and the
        // archive does not, at k = 1 the reverse. Mixing up the arrays or being off by one index
        // would fail at once.
        doc.m_bProjectSave[k] = k % 2 == 0;
        doc.m_bArchiveSave[k] = k % 2 == 1;
        EXPECT_EQ(doc.ProjectSavesPixels(derived[k]), k % 2 == 0) << kinds[k];
        EXPECT_EQ(doc.ArchiveSavesPixels(derived[k]), k % 2 == 1) << kinds[k];
    }
    // "alignable" is not among the kinds with a flag, so its pixels stay out of the project even
    // while several flags are on.
    EXPECT_FALSE(doc.ProjectSavesPixels(alignable));
    EXPECT_TRUE(doc.ProjectSavesPixels(thumb));    // Thumbnail flag on
    EXPECT_TRUE(doc.ArchiveSavesPixels(thumb));
    doc.m_bProjectSave[6] = doc.m_bArchiveSave[6] = false;
    EXPECT_FALSE(doc.ProjectSavesPixels(thumb));   // "imported thumbnail" is no kind of its own
    EXPECT_FALSE(doc.ArchiveSavesPixels(thumb));
    doc.m_bCopyImported = false;
    EXPECT_FALSE(doc.ProjectSavesPixels(imp));
    EXPECT_TRUE(doc.ArchiveSavesPixels(imp));      // an archive carries its photographs
    doc.m_bCopyImported = true;
    EXPECT_TRUE(doc.ProjectSavesPixels(imp));
    // A listed image without a thumbnail is drawn as its own thumbnail.
    imp->m_pThumbnail = nullptr;
    delete thumb;
    doc.m_bCopyImported = false;
    doc.m_bProjectSave[6] = true;
    EXPECT_TRUE(doc.IsThumbnailSource(imp));
    EXPECT_TRUE(doc.ProjectSavesPixels(imp));
}

TEST_F(SaveWithProjectTest, SaveAndReopenKeepsEverySettingAndTheFiles) {
    std::string photo = Photo("IMG_1.bmp", 6, 4, 0x40);
    CPanoramaDoc doc;
    CImage* a = Import(doc, photo);
    Derived(doc, a, "trimmed", 3, 2, 0x80);
    Derived(doc, a, "trimmed", 2, 2, 0x90);
    CImage* r = Derived(doc, a, "resized", 2, 3, 0xA0);
    // The image's own mode outweighs the flag of its kind. A resized image is written under the
    // default flags, as the buffer test at the end shows, so its absence from the listing below
    // comes from this line.
    r->m_nProjectSaveMode = 0;   // recipe only
    // Every setting away from its default.
    doc.m_bDiscardImages = false;
    doc.m_bAutoSave = true;
    doc.m_bArchiveSave[2] = true;
    doc.m_nFilmHeight = 30;
    doc.m_nFilmWidth = 20;
    doc.m_bTrimFlagA = false;
    doc.m_ptTrim.y = 7;
    doc.m_ptTrim.x = 8;
    doc.m_nTrimHeight = 300;
    doc.m_nTrimWidth = 400;
    doc.m_nTrimTool = 1;
    doc.m_nTrimLeft = -5;
    doc.m_dFocalLength = 35.5;
    doc.m_nFilmPlane = 1;
    doc.m_dMaxStep = 20;
    doc.m_dMinStep = 0.2;
    doc.m_nReserved = 7;
    doc.m_nLowResSize = 32;
    doc.m_nSearchRange = 4;
    doc.m_nMinOverlap = 20;
    doc.m_nMaxOverlap = 80;
    doc.m_nTileMode = 1;
    doc.m_nTiles = 40;
    doc.m_bAutoExposure = false;
    doc.m_bAutoFineTune = true;
    doc.m_bCenterWeighted = true;
    doc.m_nGridSpacing = 12;
    doc.m_nResizeHeight = 50;
    doc.m_nResizeWidth = 60;
    doc.m_nResizeAspect = 0;
    doc.m_bFilterSeparable = true;
    doc.m_nFilterType = 1;
    doc.m_dFilterAmount = 0.5;
    doc.m_dKernel[0][1] = 0.25;
    // The text holds a character outside ASCII and an apostrophe, so both encoding and quoting
    // must survive the round trip.
    doc.m_strNotes = "Zoë's trip";
    doc.m_nNotesWidth = 500;
    doc.m_colorCorrection.m_fSaturation = 0.5f;
    doc.m_colorCorrection.m_bMonochrome = true;

    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), m_project);
    // The photograph copied; both trimmed images saved; the resized one not.
    EXPECT_EQ(Listing(m_dir), (std::vector<std::string>{"alps.pan", "alps_imported_1.bmp", "alps_trimmed_1.bmp",
                                                        "alps_trimmed_2.bmp", "photos"}));
    // After the save the open document points to the copy beside the project, no longer to the
    // original in "photos".
    EXPECT_EQ(a->m_strPixelFile, Path("alps_imported_1.bmp"));
    EXPECT_EQ(doc.m_workingImages[1]->m_strPixelFile, Path("alps_trimmed_2.bmp"));
    EXPECT_EQ(r->m_strPixelFile, "");
    EXPECT_TRUE(m_host.m_messages.empty());

    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    // The snapshot compares the settings in one go. The colour correction is compared by its own
    // method on the next line.
    EXPECT_EQ(back.SnapshotSettings(), doc.SnapshotSettings());
    EXPECT_TRUE(back.m_colorCorrection.IsEqual(&doc.m_colorCorrection));
    EXPECT_EQ(back.m_strProjectDir, m_dir);
    // The resized image counts too, though it has no pixel file. Its size of 2 by 3 must come from
    // the project file, as nothing has been computed yet.
    ASSERT_EQ(back.m_workingImages.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const CImage* x = doc.m_workingImages[i];
        const CImage* y = back.m_workingImages[i];
        EXPECT_EQ(y->GetName(), x->GetName());
        EXPECT_EQ(y->m_nWidth, x->m_nWidth);
        EXPECT_EQ(y->m_nHeight, x->m_nHeight);
        EXPECT_EQ(y->m_strPixelFile, x->m_strPixelFile);
        // The source link must lead to the reopened document's own photograph, not merely to one
        // with an equal name.
        EXPECT_EQ(y->m_pSource, back.m_importedImages[0]);
    }
    EXPECT_EQ(back.m_importedImages[0]->m_strPixelFile, Path("alps_imported_1.bmp"));
    // Reading computed nothing: only the files' headers were read.
    for (const CImage* p : back.m_allImages) {
        EXPECT_TRUE(p->m_bDirty);
        EXPECT_EQ(p->m_pDisplay, nullptr);
        EXPECT_EQ(p->m_pPixels, nullptr);
    }
    // The saved pixels come back from their file.
    CImage* t2 = back.m_workingImages[1];
    // The second trimmed image was filled with 0x90. As its recipe computes nothing, that value
    // can only have come from alps_trimmed_2.bmp.
    t2->Update(0);
    EXPECT_EQ(t2->GetDisplayRow(1)[0], 0x90);
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(SaveWithProjectTest, SavingTwiceKeepsTheNamesAndTheFiles) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    Derived(doc, a, "trimmed", 3, 2, 0x80);
    Derived(doc, a, "trimmed", 2, 2, 0x90);
    ASSERT_TRUE(doc.SaveAs(m_project));
    std::vector<uint8_t> first = FileBytes(m_project), t1 = FileBytes(Path("alps_trimmed_1.bmp"));
    std::vector<std::string> listing = Listing(m_dir);
    // The first save cleared the modified flag; it is raised again so that the document counts as
    // changed.
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(FileBytes(Path("alps_trimmed_1.bmp")), t1);
    // Numbering starts afresh with each save. If it went on from the last one, the two trimmed
    // images would now be alps_trimmed_3.bmp and alps_trimmed_4.bmp.
    EXPECT_EQ(Listing(m_dir), listing);
    // The photograph was read for its copy during the first save, after its
    // quality field was written: from the second save on the file is stable.
    std::vector<uint8_t> second = FileBytes(m_project);
    // Just the length is compared with the first save, because the quality field may differ. The
    // byte comparison is made between the second and third saves.
    EXPECT_EQ(second.size(), first.size());
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(FileBytes(m_project), second);
    EXPECT_EQ(Listing(m_dir), listing);
}

// Two trimmed images whose files were saved as alps_trimmed_2.bmp and
// alps_trimmed_1.bmp, in that list order: each keeps its file, holding its
// own pixels. Swapping the names would let a crash pair the previous
// project with the other image's pixels.
TEST_F(SaveWithProjectTest, SavedFilesKeepTheirNamesWhateverTheOrder) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    CImage* first = Derived(doc, a, "trimmed", 3, 2, 0x80);
    CImage* second = Derived(doc, a, "trimmed", 2, 2, 0x90);
    ASSERT_TRUE(first->WriteFile(Path("alps_trimmed_2.bmp").c_str()));
    ASSERT_TRUE(second->WriteFile(Path("alps_trimmed_1.bmp").c_str()));
    std::vector<uint8_t> firstPixels = FileBytes(Path("alps_trimmed_2.bmp"));
    std::vector<uint8_t> secondPixels = FileBytes(Path("alps_trimmed_1.bmp"));
    first->m_strPixelFile = Path("alps_trimmed_2.bmp");
    second->m_strPixelFile = Path("alps_trimmed_1.bmp");
    first->FreeBuffers();
    second->FreeBuffers();
    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_EQ(first->m_strPixelFile, Path("alps_trimmed_2.bmp"));
    EXPECT_EQ(second->m_strPixelFile, Path("alps_trimmed_1.bmp"));
    EXPECT_EQ(FileBytes(Path("alps_trimmed_2.bmp")), firstPixels);
    EXPECT_EQ(FileBytes(Path("alps_trimmed_1.bmp")), secondPixels);
    EXPECT_EQ(Listing(m_dir), (std::vector<std::string>{"alps.pan", "alps_imported_1.bmp", "alps_trimmed_1.bmp",
                                                        "alps_trimmed_2.bmp", "photos"}));
}

TEST_F(SaveWithProjectTest, TurningAKindOffWritesRecipesAndKeepsTheOldFiles) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    doc.m_bProjectSave[6] = false;   // listed images are not saved as their own thumbnails
    CImage* t = Derived(doc, a, "trimmed", 3, 2, 0x80);
    CImage* dirty = Derived(doc, a, "cropped", 3, 2, 0x80);
    dirty->FreeBuffers();   // stale, no file: never computed only to be saved
    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_EQ(dirty->m_strPixelFile, "");
    EXPECT_FALSE(fs::exists(Path("alps_cropped_1.bmp")));
    // Index 0 is the trimmed kind, which the save above still wrote as alps_trimmed_1.bmp.
    doc.m_bProjectSave[0] = false;
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    EXPECT_TRUE(fs::exists(Path("alps_trimmed_1.bmp")));
    // The open document keeps its path to the old file, while the project file just written names
    // none. That is why the reopened image below has an empty path.
    EXPECT_EQ(t->m_strPixelFile, Path("alps_trimmed_1.bmp"));
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    EXPECT_EQ(back.m_workingImages[0]->m_strPixelFile, "");
}

TEST_F(SaveWithProjectTest, ARotatedImageIsSavedAsShownWithRotationZero) {
    CPanoramaDoc doc;
    std::string photo = Photo("IMG_1.bmp", 6, 4, 0x40);
    CImage* a = Import(doc, photo);
    // One step is a quarter turn, so the 6 by 4 photograph becomes 4 by 6.
    a->Rotate(1);
    ASSERT_EQ(a->m_nWidth, 4);
    ASSERT_TRUE(doc.SaveAs(m_project));
    // The copy holds the pixels as already turned. If the rotation stayed at 1, reopening would
    // turn them a second time.
    EXPECT_EQ(a->m_nRotation, 0);
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    CImage* b = back.m_importedImages[0];
    EXPECT_EQ(b->m_nRotation, 0);
    EXPECT_EQ(b->m_nWidth, 4);
    EXPECT_EQ(b->m_nHeight, 6);
    EXPECT_EQ(b->m_strPixelFile, Path("alps_imported_1.bmp"));
}

TEST_F(SaveWithProjectTest, AnArchiveCopiesThePhotographsUnderItsOwnName) {
    CPanoramaDoc doc;
    std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
    CImage* a = Import(doc, photo);
    CImage* t = Derived(doc, a, "trimmed", 3, 2, 0x80);
    doc.m_bCopyImported = false;
    doc.m_bProjectSave[6] = false;   // no thumbnail rule: nothing but recipes in the project
    doc.m_bArchiveSave[6] = false;
    doc.m_bAutoSave = true;
    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_EQ(a->m_strPixelFile, photo);
    doc.SetModifiedFlag(true);
    m_host.m_dialogResults.push_back({Path("backup.pan")});
    ASSERT_TRUE(doc.SaveArchive());
    ASSERT_EQ(m_host.m_dialogRequests.size(), 1u);
    EXPECT_EQ(m_host.m_dialogRequests[0].m_strTitle, "Save Archive");
    EXPECT_EQ(m_host.m_dialogRequests[0].m_strInitialName, "alps.pan");
    EXPECT_TRUE(doc.IsModified());   // the project itself is still unsaved
    EXPECT_FALSE(doc.m_bArchiving);
    EXPECT_EQ(doc.GetPathName(), m_project);
    EXPECT_EQ(a->m_strPixelFile, Path("backup_imported_1.bmp"));   // keeps pointing to the archive's file
    EXPECT_EQ(t->m_strPixelFile, Path("alps_trimmed_1.bmp"));       // archive flag off: recipe only
    EXPECT_TRUE(fs::exists(Path("backup_imported_1.bmp")));
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(Path("backup.pan")));
    EXPECT_FALSE(back.m_bAutoSave);
    EXPECT_EQ(back.m_importedImages[0]->m_strPixelFile, Path("backup_imported_1.bmp"));
    EXPECT_EQ(back.m_workingImages[0]->m_strPixelFile, "");
    // An unmodified project stays unmodified.
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.SaveArchiveTo(Path("backup2.pan")));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(SaveWithProjectTest, SaveAsCopiesAgainAndLeavesTheOldProjectsFiles) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    ASSERT_TRUE(doc.SaveAs(m_project));
    ASSERT_TRUE(doc.SaveAs(Path("other.pan")));
    // The pixel file at hand is named after the old project, so the new project gets its own copy
    // and the image moves over to it.
    EXPECT_EQ(a->m_strPixelFile, Path("other_imported_1.bmp"));
    EXPECT_TRUE(fs::exists(Path("alps_imported_1.bmp")));   // another project's file
    EXPECT_TRUE(fs::exists(Path("other_imported_1.bmp")));
}

TEST_F(SaveWithProjectTest, CommitDeletesOnlyThisProjectsGeneratedFiles) {
    CPanoramaDoc doc;
    std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
    for (const char* name : {"alps_trimmed_9.bmp", "other_trimmed_1.bmp"}) std::ofstream(Path(name)) << "x";
    // One name of this project that no image uses, one of another project in the same folder, and
    // a photograph. A successful save deletes the first, spares the other two, and still empties
    // the list.
    doc.m_pendingDeletes = {Path("alps_trimmed_9.bmp"), Path("other_trimmed_1.bmp"), photo};
    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_FALSE(fs::exists(Path("alps_trimmed_9.bmp")));
    EXPECT_TRUE(fs::exists(Path("other_trimmed_1.bmp")));
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_TRUE(doc.m_pendingDeletes.empty());
}

TEST_F(SaveWithProjectTest, AutoSaveSavesOnlyAModifiedProjectWithAPath) {
    CPanoramaDoc doc;
    doc.SetModifiedFlag(true);
    // The three calls cover the conditions in turn: modified without a path, a path without
    // changes, then both together.
    EXPECT_FALSE(doc.AutoSave());   // untitled
    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_FALSE(doc.AutoSave());   // not modified
    doc.m_strNotes = "later";
    // Assigning the field directly does not mark the document as changed, so the flag is set by
    // hand.
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.AutoSave());
    EXPECT_FALSE(doc.IsModified());
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    EXPECT_EQ(back.m_strNotes, "later");
}

// The previous save stays whole when the new project file cannot be
// written: the renamed pixel files get their names back, the new ones go.
TEST_F(SaveWithProjectTest, AProjectFileThatCannotBeWrittenLeavesThePreviousSave) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    CImage* first = Derived(doc, a, "trimmed", 3, 2, 0x80);
    CImage* second = Derived(doc, a, "trimmed", 2, 2, 0x90);
    ASSERT_TRUE(doc.SaveAs(m_project));
    // Reorder the images, and add one to write.
    doc.MoveImages({second}, first, doc.m_workingImages);
    CImage* third = Derived(doc, a, "trimmed", 2, 1, 0xA0);
    std::vector<std::string> listing = Listing(m_dir);
    std::vector<uint8_t> project = FileBytes(m_project), t1 = FileBytes(Path("alps_trimmed_1.bmp")),
                         t2 = FileBytes(Path("alps_trimmed_2.bmp"));
    fs::create_directory(m_project + "$");   // the new project file cannot be created
    m_host.m_messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument(m_project));
    fs::remove(m_project + "$");
    EXPECT_EQ(Listing(m_dir), listing);
    EXPECT_EQ(FileBytes(m_project), project);
    EXPECT_EQ(FileBytes(Path("alps_trimmed_1.bmp")), t1);
    EXPECT_EQ(FileBytes(Path("alps_trimmed_2.bmp")), t2);
    EXPECT_EQ(first->m_strPixelFile, Path("alps_trimmed_1.bmp"));
    EXPECT_EQ(second->m_strPixelFile, Path("alps_trimmed_2.bmp"));
    EXPECT_EQ(third->m_strPixelFile, "");
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_NE(m_host.m_messages[0].text.find(m_project), std::string::npos);
    EXPECT_EQ(m_host.m_messages[0].title, "Alert");
    // The same save succeeds once the way is clear, and the old project
    // still opens with its files meanwhile.
    CPanoramaDoc old;
    ASSERT_TRUE(old.OnOpenDocument(m_project));
    EXPECT_EQ(old.m_workingImages[0]->m_strPixelFile, Path("alps_trimmed_1.bmp"));
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(second->m_strPixelFile, Path("alps_trimmed_2.bmp"));
    EXPECT_EQ(FileBytes(Path("alps_trimmed_2.bmp")), t2);
    EXPECT_EQ(third->m_strPixelFile, Path("alps_trimmed_3.bmp"));
}

TEST_F(SaveWithProjectTest, AFolderThatCannotBeCreatedFailsTheSave) {
    CPanoramaDoc doc;
    Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    ASSERT_TRUE(doc.SaveAs(m_project));
    // A plain file stands where the save needs a folder, so "afile/alps.pan" has nowhere to go. It
    // is made before the listing is taken and so belongs to the expected state.
    std::ofstream(Path("afile")) << "x";
    std::vector<std::string> listing = Listing(m_dir);
    EXPECT_FALSE(doc.SaveAs(Path("afile/alps.pan")));
    // A failed save under a new path must not move the document there: its path and its
    // photograph's file stay those of the first save.
    EXPECT_EQ(doc.GetPathName(), m_project);
    EXPECT_EQ(doc.m_importedImages[0]->m_strPixelFile, Path("alps_imported_1.bmp"));
    EXPECT_EQ(Listing(m_dir), listing);
    EXPECT_EQ(m_host.m_messages.size(), 1u);
}

TEST_F(SaveWithProjectTest, APixelFileThatCannotBeWritten) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    CImage* t = Derived(doc, a, "trimmed", 3, 2, 0x80);
    // A previous save that keeps the trimmed image as a recipe only.
    doc.m_bProjectSave[0] = doc.m_bProjectSave[6] = false;
    ASSERT_TRUE(doc.SaveAs(m_project));
    std::vector<uint8_t> project = FileBytes(m_project);
    doc.m_bProjectSave[0] = doc.m_bProjectSave[6] = true;
    fs::create_directory(Path("alps_trimmed_1.bmp$"));
    // An image with a recipe: the save that should write its file fails too,
    // with a message, rather than leave the file out without a word (a full
    // disk); the previous project stays.
    EXPECT_FALSE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(FileBytes(m_project), project);
    EXPECT_EQ(t->m_strPixelFile, "");
    EXPECT_EQ(m_host.m_messages.size(), 1u);
    // An image whose pixels exist nowhere else: the save fails instead of
    // losing them, and the previous project stays.
    t->m_bHasRecipe = false;
    t->m_pSource = nullptr;
    EXPECT_FALSE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(FileBytes(m_project), project);
    EXPECT_EQ(t->m_strPixelFile, "");
    EXPECT_EQ(m_host.m_messages.size(), 2u);
    EXPECT_EQ(a->m_strPixelFile, Path("alps_imported_1.bmp"));
    fs::remove(Path("alps_trimmed_1.bmp$"));
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(t->m_strPixelFile, Path("alps_trimmed_1.bmp"));
}

}  // namespace

namespace {

// After a save the written images give their memory back, except the
// current image, the source of a current image that is computed, and images
// drawn as their own thumbnails.
TEST_F(SaveWithProjectTest, SavedImagesReleaseTheirBuffersExceptTheCurrentOnes) {
    CPanoramaDoc doc;
    doc.m_bProjectSave[6] = false;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    CImage* t1 = Derived(doc, a, "trimmed", 3, 2, 0x80);
    CImage* t2 = Derived(doc, a, "trimmed", 2, 2, 0x90);
    CImage* r = Derived(doc, t2, "resized", 2, 2, 0xA0);
    // The resized image is current and is computed from t2, so these two must keep their buffers.
    // t1 has no such tie and shows the release.
    doc.SetCurrentImage(r);
    // With thumbnails of their own t1 and t2 are not drawn as their own thumbnails.
    t1->m_pThumbnail = new CImage;
    t1->m_pThumbnail->SetName("trimmed thumbnail");
    t1->m_pThumbnail->m_bHasRecipe = true;
    t2->m_pThumbnail = new CImage;
    t2->m_pThumbnail->SetName("trimmed thumbnail");
    t2->m_pThumbnail->m_bHasRecipe = true;
    ASSERT_TRUE(doc.SaveAs(m_project));
    EXPECT_TRUE(t1->m_bDirty);    // saved: read back from its file when needed
    EXPECT_EQ(t1->m_pDisplay, nullptr);
    EXPECT_FALSE(t2->m_bDirty);   // the source of the current image
    EXPECT_FALSE(r->m_bDirty);    // the current image
    EXPECT_EQ(t1->m_strPixelFile, Path("alps_trimmed_1.bmp"));
    EXPECT_EQ(r->m_strPixelFile, Path("alps_resized_1.bmp"));
    (void)a;
}

}  // namespace

namespace {

std::vector<uint8_t> Pixels(CImage& img) {
    img.Update(0);
    std::vector<uint8_t> v;
    for (int y = 0; y < img.GetHeight(); y++) {
        const uint8_t* row = img.GetDisplayRow(y);
        if (row) v.insert(v.end(), row, row + 4 * img.GetWidth());
    }
    return v;
}

// Photographs beside the project whose names merely look generated are
// neither renamed nor deleted by saving, however often.
TEST_F(SaveWithProjectTest, PhotographsWithNamesLikeGeneratedOnesStay) {
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = false;   // copies are ".bmp"
    std::vector<std::string> photos;
    for (const char* name : {"alps_IMG_1.bmp", "alps_IMG_2.bmp", "alps_day1_a.bmp"}) {
        std::string p = Photo(name, 4, 4, 0x40);
        photos.push_back(Path(name));
        fs::rename(p, photos.back());
    }
    // An 8-bit photograph whose name is that of a copy with the other extension.
    {
        CImage tiff;
        FillImage(tiff, 4, 4, 0x50);
        photos.push_back(Path("alps_imported_1.tiff"));
        ASSERT_TRUE(tiff.WriteFile(photos.back().c_str()));
    }
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::string& p : photos) {
        bytes.push_back(FileBytes(p));
        Import(doc, p);
    }
    ASSERT_TRUE(doc.SaveAs(m_project));
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    for (size_t i = 0; i < photos.size(); i++) EXPECT_EQ(FileBytes(photos[i]), bytes[i]) << photos[i];
    for (const CImage* p : doc.m_importedImages) EXPECT_TRUE(fs::exists(p->m_strPixelFile)) << p->m_strPixelFile;
    // Deleting the images from the project leaves the photographs too.
    doc.RemoveImages(CImageList(doc.m_importedImages));
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    for (size_t i = 0; i < photos.size(); i++) EXPECT_EQ(FileBytes(photos[i]), bytes[i]) << photos[i];
}

// The images made from a photograph that left the project keep their
// pixels as their only copy: improving them keeps them, and so does saving.
TEST_F(SaveWithProjectTest, ImprovingADetachedImageKeepsItsPixels) {
    CPanoramaDoc doc;
    CImage* a = Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    CImage* t = Derived(doc, a, "trimmed", 3, 2, 0x80);
    CImage::ClearAllMarks();
    a->MarkDependents();
    a->ClearMark();
    CImage::DetachMarkedImages();
    doc.RemoveImage(a);
    t->Update(1);
    EXPECT_EQ(t->GetDisplayRow(0)[0], 0x80);
    ASSERT_TRUE(doc.SaveAs(m_project));
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    EXPECT_EQ(Pixels(*back.m_workingImages[0])[0], 0x80);
}

// A photograph that cannot be found is shown light grey; the grey is never
// saved as its copy, and the record keeps no file for it.
TEST_F(SaveWithProjectTest, AMissingPhotographsStandInIsNotSaved) {
    std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
    {
        CPanoramaDoc doc;
        doc.m_bCopyImported = false;
        doc.m_bProjectSave[6] = false;   // no thumbnail rule: photographs are not copied
        Import(doc, photo);
        ASSERT_TRUE(doc.SaveAs(m_project));
    }
    fs::remove(photo);
    CPanoramaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(m_project));   // "Open Alternate File" cancelled
    CImage* a = doc.m_importedImages[0];
    EXPECT_EQ(Pixels(*a)[0], 0xe0);
    doc.m_bCopyImported = true;
    doc.m_bDiscardImages = true;
    a->SwapOut();
    EXPECT_EQ(a->m_strPixelFile, "");
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    EXPECT_EQ(a->m_strPixelFile, "");
    EXPECT_FALSE(fs::exists(Path("alps_imported_1.bmp")));
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    EXPECT_EQ(back.m_importedImages[0]->m_strPixelFile, "");
    EXPECT_EQ(back.m_importedImages[0]->GetWidth(), 4);
}

// What a record holds comes back as it was: every size the engine can
// store, the resolution set for an image, names that are not UTF-8.
TEST_F(SaveWithProjectTest, ReopeningKeepsSizesResolutionsAndNameBytes) {
    const std::string latin = "pr\xfd";
    std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
    fs::rename(photo, Path(latin + ".bmp"));
    photo = Path(latin + ".bmp");
    const std::string project = Path(latin + ".pan");
    {
        CPanoramaDoc doc;
        doc.m_bCopyImported = false;
        doc.m_bProjectSave[6] = false;   // no thumbnail rule: photographs are not copied
        CImage* a = Import(doc, photo);
        a->m_nResolutionUnit = 2;
        a->m_fXResolution = 123.5f;
        a->m_fYResolution = 45.25f;
        CImage* big = Derived(doc, a, "resized", 1, 1, 0x10);
        big->FreeBuffers();
        big->m_nWidth = 32000;
        big->m_nHeight = 11916;
        CImage* t = Derived(doc, a, "trimmed", 3, 2, 0x80);
        t->m_nResolutionUnit = 1;
        t->m_fXResolution = 600;
        t->m_fYResolution = 600;
        CImage::ClearAllMarks();
        a->MarkDependents();
        a->ClearMark();
        big->ClearMark();
        CImage::DetachMarkedImages();
        ASSERT_TRUE(doc.SaveAs(project));
    }
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(project));
    EXPECT_TRUE(m_host.m_messages.empty());
    CImage* a = back.m_importedImages[0];
    EXPECT_EQ(a->m_strPixelFile, photo);
    EXPECT_EQ(a->m_nResolutionUnit, 2);
    EXPECT_EQ(a->m_fXResolution, 123.5f);
    EXPECT_EQ(a->m_fYResolution, 45.25f);
    EXPECT_EQ(back.m_workingImages[0]->m_nWidth, 32000);
    EXPECT_EQ(back.m_workingImages[0]->m_nHeight, 11916);
    CImage* t = back.m_workingImages[1];
    EXPECT_FALSE(t->m_bHasRecipe);
    EXPECT_EQ(t->m_strPixelFile, Path(latin + "_trimmed_1.bmp"));
    EXPECT_EQ(t->m_nResolutionUnit, 1);
    EXPECT_EQ(t->m_fXResolution, 600.0f);
    EXPECT_EQ(Pixels(*t)[0], 0x80);
}

// A project named without its folder is found again from any folder later:
// its path and folder are made absolute when it is opened and saved.
TEST_F(SaveWithProjectTest, AProjectNamedWithoutItsFolderGetsAnAbsolutePath) {
    {
        CPanoramaDoc doc;
        doc.m_bCopyImported = false;
        doc.m_bProjectSave[6] = false;   // no thumbnail rule: photographs are not copied
        std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
        fs::rename(photo, Path("IMG_1.bmp"));
        Import(doc, Path("IMG_1.bmp"));
        ASSERT_TRUE(doc.SaveAs(m_project));
    }
    const std::string moved = m_dir + "moved/";
    fs::create_directory(moved);
    for (const char* name : {"alps.pan", "IMG_1.bmp"}) fs::rename(Path(name), moved + name);
    const fs::path before = fs::current_path();
    fs::current_path(moved);
    CPanoramaDoc doc;
    bool opened = doc.OnOpenDocument("alps.pan");
    bool saved = doc.SaveAs("sub.pan");
    fs::current_path(before);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(m_host.m_messages.empty());   // the photograph was found beside the project
    EXPECT_EQ(doc.m_strProjectDir, moved);
    EXPECT_EQ(doc.m_importedImages[0]->m_strPixelFile, moved + "IMG_1.bmp");
    ASSERT_TRUE(saved);
    EXPECT_EQ(doc.GetPathName(), moved + "sub.pan");
}

// "$" files of the project that nobody owns (killed saves, swap files of
// killed runs) go when the project is opened or saved; those of a process
// that has the project open stay.
TEST_F(SaveWithProjectTest, StaleDollarFilesOfTheProjectAreRemoved) {
    {
        CPanoramaDoc doc;
        Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
        ASSERT_TRUE(doc.SaveAs(m_project));
    }
    const std::vector<std::string> stale = {"alps.pan$", "alps_trimmed_3.bmp$", "alps_stitched_2$.tiff$"};
    const std::vector<std::string> others = {"other_trimmed_1.bmp$", "alps_IMG_1.jpg$", "alps_trimmed_3.bmp"};
    auto make = [&](const std::vector<std::string>& names) {
        for (const std::string& n : names) std::ofstream(Path(n)) << "x";
    };
    {
        CPanoramaDoc user;   // another process with the project open
        ASSERT_TRUE(user.OnOpenDocument(m_project));
        make(stale);
        make(others);
        CPanoramaDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(m_project));
        ASSERT_TRUE(doc.OnSaveDocument(m_project));
        for (const std::string& n : stale) {
            if (n == "alps.pan$") continue;   // the save's own, used and gone
            EXPECT_TRUE(fs::exists(Path(n))) << n;
        }
    }
    CPanoramaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(m_project));
    for (const std::string& n : stale) EXPECT_FALSE(fs::exists(Path(n))) << n;
    for (const std::string& n : others) EXPECT_TRUE(fs::exists(Path(n))) << n;
    make(stale);
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    for (const std::string& n : stale) EXPECT_FALSE(fs::exists(Path(n))) << n;
}

// One save at a time: a second saver waits for the first, and says so
// truly when it has waited too long. The lock file goes with the last user.
TEST_F(SaveWithProjectTest, SavesOfOneProjectTakeTurns) {
    CPanoramaDoc doc;
    Import(doc, Photo("IMG_1.bmp", 4, 4, 0x40));
    ASSERT_TRUE(doc.SaveAs(m_project));
    const std::string lockFile = CProjectLock::LockFileName(m_project);
    EXPECT_TRUE(fs::exists(lockFile));
    const int wait = CProjectFile::s_nSaveLockWaitMs;
    CProjectFile::s_nSaveLockWaitMs = 100;
    {
        CProjectLock other;   // another process in the middle of a save
        ASSERT_TRUE(other.Hold(m_project));
        ASSERT_TRUE(other.LockForSave(0));
        std::vector<uint8_t> before = FileBytes(m_project);
        doc.m_strNotes = "second";
        m_host.m_messages.clear();
        EXPECT_FALSE(doc.OnSaveDocument(m_project));
        ASSERT_EQ(m_host.m_messages.size(), 1u);
        EXPECT_NE(m_host.m_messages[0].text.find("another program is saving it"), std::string::npos);
        EXPECT_EQ(FileBytes(m_project), before);
        other.UnlockSave();
        EXPECT_TRUE(doc.OnSaveDocument(m_project));
    }
    CProjectFile::s_nSaveLockWaitMs = wait;
    EXPECT_TRUE(fs::exists(lockFile));
    doc.m_projectLock.Release();
    EXPECT_FALSE(fs::exists(lockFile));
}

}  // namespace

namespace {

// A new project saved over an earlier one (a stitch run again onto the same
// project) takes over its folder: the files the earlier save named and the
// new one does not go once the new save is in place; the photographs stay.
TEST_F(SaveWithProjectTest, SavingOverAnEarlierProjectRemovesItsFiles) {
    std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
    fs::rename(photo, Path("alps_IMG_1.bmp"));
    photo = Path("alps_IMG_1.bmp");
    {
        CPanoramaDoc first;
        CImage* a = Import(first, photo);
        Derived(first, a, "trimmed", 3, 2, 0x80);
        Derived(first, a, "trimmed", 2, 2, 0x90);
        ASSERT_TRUE(first.SaveAs(m_project));
    }
    for (int run = 0; run < 3; run++) {
        CPanoramaDoc again;
        CImage* a = Import(again, photo);
        Derived(again, a, "trimmed", 3, 2, uint8_t(0x81 + run));
        ASSERT_TRUE(again.SaveAs(m_project));
        std::vector<std::string> names = Listing(m_dir);
        ASSERT_EQ(names.size(), 5u);   // the project, the photograph, its copy, one trimmed image, photos/
        EXPECT_TRUE(fs::exists(again.m_workingImages[0]->m_strPixelFile));
        EXPECT_TRUE(fs::exists(a->m_strPixelFile));
    }
    EXPECT_TRUE(fs::exists(photo));
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    EXPECT_EQ(Pixels(*back.m_workingImages[0])[0], 0x83);
}

}  // namespace

namespace {

// The photograph of a trimmed image went missing: its saved pixels are the
// only good ones left, and improving it must not recompute them from the
// grey stand-in (which a later save would keep as its only copy).
TEST_F(SaveWithProjectTest, ImprovingAnImageWhosePhotographIsMissingKeepsItsPixels) {
    std::string photo = Photo("IMG_1.bmp", 4, 4, 0x40);
    {
        CPanoramaDoc doc;
        doc.m_bCopyImported = false;
        doc.m_bProjectSave[6] = false;   // no thumbnail rule: photographs are not copied
        CImage* a = Import(doc, photo);
        Derived(doc, a, "trimmed", 3, 2, 0x80);
        ASSERT_TRUE(doc.SaveAs(m_project));
    }
    fs::remove(photo);
    CPanoramaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(m_project));   // "Open Alternate File" cancelled
    CImage* t = doc.m_workingImages[0];
    EXPECT_TRUE(t->HasLostSource());
    t->Update(1);
    EXPECT_EQ(t->GetDisplayRow(0)[0], 0x80);
    ASSERT_TRUE(doc.OnSaveDocument(m_project));
    CPanoramaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(m_project));
    EXPECT_EQ(Pixels(*back.m_workingImages[0])[0], 0x80);
}

}  // namespace
