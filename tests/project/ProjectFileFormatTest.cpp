/*
 * Pins the project file format byte by byte. Tests spell out files with CBytes, read them with
 * CProjectFile::ReadBytes, check the resulting document, and compare what Store writes with the
 * expected bytes. Files of versions 1 and 5 show which fields were absent and which defaults
 * replace them; writing always yields version 13. Any change to the order, width or default of a
 * field must be matched in DefaultSettings and the hand-written records here.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "image/CImage.h"
#include "platform/CArchive.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "project/ProjectBytes.h"
#include "support/CScriptedHost.h"

namespace {

// Bytes of the v13 document settings (fields 4-64) of a new project.
void DefaultSettings(CBytes& b) {
    b.dw(1).dw(0).dw(1);                    // keep-in-memory off, 45-bit off, colour tool off
    b.dw(0).dw(1);                          // auto save, copy imported
    for (int i = 0; i < 7; i++) b.dw(1);    // project column
    // The archive column: only the last of its seven flags is set in a new project, while the
    // project column above has all seven.
    for (int i = 0; i < 7; i++) b.dw(i == 6);
    b.dw(36).dw(24).dw(1).dw(0).dw(0).dw(0).dw(0).dw(1).dw(3);
    b.dw(10).dw(10).dw(10).dw(10);
    // The DWORD between the doubles is absent from the version 1 and version 5 layouts below.
    b.d(25.25).dw(0).d(12.8).d(0.1);
    // Minimum and maximum overlap (10, 90) and the tile mode (0) stand before the tile count 20;
    // older files lack all three.
    b.dw(100).dw(64).dw(2).dw(10).dw(90).dw(0).dw(20);
    b.dw(1).dw(0).dw(0).dw(10).dw(100).dw(100).dw(1);
    b.dw(1).dw(1).dw(1).dw(0).dw(1).dw(2).d(1.0);
    // The 5 x 5 kernel row by row, with the centre at index 12. The weights add up to 1: 2.0 - 4 x
    // 0.104 - 4 x 0.146 = 2.0 - 0.416 - 0.584.
    const double k[25] = {0, 0, 0, 0, 0, 0, -0.104, -0.146, -0.104, 0, 0, -0.146, 2.0,
                          -0.146, 0, 0, -0.104, -0.146, -0.104, 0, 0, 0, 0, 0, 0};
    for (double x : k) b.d(x);
    b.s("").dw(400).dw(300);
}

// The small project of the exact-bytes test: a photograph turned a quarter
// and a trimmed image made from it (its source is a back reference).
std::vector<uint8_t> SmallProjectV13() {
    CBytes b;
    b.dw(0xFF060699).dw(13);
    b.raw(CBytes::DefaultCorrection());
    b.w(1).w(0xFFFF).w(1).w(6).chars("CImage");          // class 1, object 2
    // Width 4 and height 3 follow a leading DWORD; then come the resolution unit, both resolutions
    // and the source, here null. The word after the two DWORDs behind the name is the thumbnail.
    b.dw(0).dw(4).dw(3).dw(0).f(1.0f).f(1.0f).w(0).s("imported").dw(0).dw(0).w(0);
    // The last two DWORDs are the rotatable flag and the rotation, both 1 here.
    b.dw(0).dw(2).dw(0).dw(2).s("").dw(400).dw(300).dw(1).dw(1).w(0);
    // No recipe. The DWORD before the path is 1 because a path follows; the trimmed image has 0
    // and an empty string.
    b.dw(0).dw(1).s("/photos/a.jpg");
    b.w(1).w(0x8001);                                     // object 3 of class 1
    // The word 2 before the name is the source: object 2, the photograph above, since the class
    // took number 1.
    b.dw(0).dw(2).dw(2).dw(2).f(300.0f).f(300.0f).w(2).s("trimmed").dw(0).dw(0).w(0);
    b.dw(1).dw(1).dw(0).dw(0).s("note").dw(400).dw(300).dw(0).dw(0).w(0);
    b.dw(1).dw(0).s("");
    DefaultSettings(b);
    return b.v;
}

class ProjectFileFormatTest : public ::testing::Test {
protected:
    // Reading a project can raise messages, as for a missing photograph; the scripted host records
    // them for the tests to check.
    void SetUp() override { CHost::Set(&m_host); }
    void TearDown() override { CHost::Set(nullptr); }

    // Serializes into memory, so the bytes can be compared without a file on disk.
    static std::vector<uint8_t> Store(CPanoramaDoc& doc) {
        CArchive ar(CArchive::store);
        doc.Serialize(ar);
        return ar.GetBuffer();
    }

    CScriptedHost m_host;
};

TEST_F(ProjectFileFormatTest, WritesTheExactBytesOfASmallProject) {
    CPanoramaDoc doc;
    CImage* a = new CImage;
    a->SetName("imported");
    a->m_nWidth = 4;
    a->m_nHeight = 3;
    a->m_nRotation = 1;
    a->m_strPixelFile = "/photos/a.jpg";
    CImage* t = new CImage;
    // Fields not set here keep their constructor defaults, so the comparison also pins those, such
    // as the notes size of 400 x 300.
    t->SetName("trimmed");
    t->m_nWidth = t->m_nHeight = 2;
    t->m_nResolutionUnit = 2;
    t->m_fXResolution = t->m_fYResolution = 300.0f;
    t->m_pSource = a;
    t->m_bHasRecipe = true;
    t->m_bRotatable = false;
    t->m_bArchiveSaveFlag = true;
    t->m_nArchiveSaveMode = 1;
    t->m_nProjectSaveMode = 0;
    t->m_strNotes = "note";
    doc.AddImage(a, doc.m_importedImages);
    doc.AddImage(t, doc.m_workingImages);
    EXPECT_EQ(Store(doc), SmallProjectV13());
}

TEST_F(ProjectFileFormatTest, ReadsTheSmallProjectAndWritesItBackUnchanged) {
    CPanoramaDoc doc;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(doc, "", SmallProjectV13(), reason), CProjectFile::ok) << reason;
    ASSERT_EQ(doc.m_importedImages.size(), 1u);
    ASSERT_EQ(doc.m_workingImages.size(), 1u);
    CImage* a = doc.m_importedImages[0];
    CImage* t = doc.m_workingImages[0];
    // The list of all images follows the order in the file: the imported one first, then the
    // working one.
    EXPECT_EQ(doc.m_allImages, (CImageList{a, t}));
    EXPECT_EQ(t->m_pSource, a);
    EXPECT_EQ(t->m_nResolutionUnit, 2);
    EXPECT_EQ(t->m_fXResolution, 300.0f);
    EXPECT_TRUE(t->m_bHasRecipe);
    EXPECT_FALSE(t->m_bRotatable);
    EXPECT_EQ(t->m_nArchiveSaveMode, 1);
    EXPECT_EQ(t->m_nProjectSaveMode, 0);
    EXPECT_EQ(t->GetNotes(), "note");
    // The document and correction pointers must lead into the document being read into, not into
    // anything temporary used while reading.
    EXPECT_EQ(t->m_pDoc, &doc);
    EXPECT_EQ(t->m_pCorrection, &doc.m_colorCorrection);
    EXPECT_TRUE(t->m_bDirty);
    EXPECT_EQ(a->m_nRotation, 1);
    EXPECT_EQ(doc.m_nFileVersion, 13);
    // The photograph is not there: the search asked for it, the user cancelled.
    ASSERT_FALSE(m_host.m_messages.empty());
    EXPECT_EQ(m_host.m_messages[0].text, "Cannot open file /photos/a.jpg.");
    EXPECT_EQ(a->m_strPixelFile, "");
    // The cancelled search cleared the path. It is put back because the writer would otherwise
    // store an empty string and the bytes would differ.
    a->m_strPixelFile = "/photos/a.jpg";
    EXPECT_EQ(Store(doc), SmallProjectV13());
}

TEST_F(ProjectFileFormatTest, AVersion1FileHasNoHeaderAndTakesTheOldDefaults) {
    CBytes b;
    // The file starts directly with the correction: the magic number and version DWORD are
    // missing, and that is how version 1 is told.
    b.raw(CBytes::DefaultCorrection());
    b.w(1).w(0xFFFF).w(1).w(6).chars("CImage");
    // No leading DWORD, resolution, recipe or rotation fields. The index 3 and count 4 are given
    // values so that dropping them can be seen.
    b.dw(5).dw(7).w(0).s("imported").dw(3).dw(4).w(0).w(0).s("");   // no pixel file
    b.w(0);
    // Both values are the opposite of what is expected below, so a reader that used them would
    // fail.
    b.dw(0).dw(1);                           // 45-bit and colour tool: ignored before version 4
    b.dw(35).dw(24).dw(1).dw(5).dw(6).dw(0).dw(2);
    // Four different numbers, so that swapped margins are noticed: the first is the bottom and the
    // last the top.
    b.dw(1).dw(2).dw(3).dw(4);
    b.d(30.0).d(10.0).d(0.5);
    b.dw(100).dw(32).dw(3).dw(25);
    // The file ends here. The grid, resize, filter and notes fields have no bytes and must come
    // from defaults.
    b.dw(0).dw(1).dw(1);
    CPanoramaDoc doc;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(doc, "", b.v, reason), CProjectFile::ok) << reason;
    EXPECT_EQ(doc.m_nFileVersion, 1);
    EXPECT_TRUE(doc.m_bUse45BitPixels);
    EXPECT_FALSE(doc.m_bColorToolDisabled);
    EXPECT_TRUE(doc.m_bDiscardImages);
    EXPECT_EQ(doc.m_nMinOverlap, 10);
    EXPECT_EQ(doc.m_nMaxOverlap, 90);
    // A file without a tile mode gets 1, although a new project starts with 0.
    EXPECT_EQ(doc.m_nTileMode, 1);
    EXPECT_EQ(doc.m_nFilmPlane, 0);
    EXPECT_EQ(doc.m_nGridSpacing, 10);
    EXPECT_EQ(doc.m_nFilmHeight, 35);
    EXPECT_EQ(doc.m_nTrimHeight, 5);
    EXPECT_EQ(doc.m_nTrimWidth, 6);
    EXPECT_FALSE(doc.m_bTrimFlagB);
    EXPECT_EQ(doc.m_nTrimTool, 2);
    EXPECT_EQ(doc.m_nTrimBottom, 1);
    EXPECT_EQ(doc.m_nTrimTop, 4);
    EXPECT_EQ(doc.m_dFocalLength, 30.0);
    EXPECT_EQ(doc.m_dMinStep, 0.5);
    EXPECT_EQ(doc.m_nLowResSize, 32);
    EXPECT_EQ(doc.m_nTiles, 25);
    EXPECT_FALSE(doc.m_bAutoExposure);
    EXPECT_TRUE(doc.m_bCenterWeighted);
    EXPECT_TRUE(doc.m_bCopyImported);
    EXPECT_EQ(doc.m_strNotes, "");
    ASSERT_EQ(doc.m_importedImages.size(), 1u);
    CImage* a = doc.m_importedImages[0];
    EXPECT_EQ(a->m_nWidth, 5);
    EXPECT_EQ(a->m_nHeight, 7);
    EXPECT_EQ(a->m_nIndex, 0);   // read and discarded
    EXPECT_EQ(a->m_nCount, 0);
    // The save mode, notes size, rotatable flag and resolution checked from here on are not in a
    // version 1 record, so these are the values given to old images.
    EXPECT_EQ(a->m_nProjectSaveMode, 2);
    EXPECT_EQ(a->m_nNotesWidth, 400);
    EXPECT_FALSE(a->m_bHasRecipe);
    EXPECT_TRUE(a->m_bRotatable);
    EXPECT_EQ(a->m_fYResolution, 1.0f);
}

TEST_F(ProjectFileFormatTest, AVersion5FileIsReadAndWrittenBackAsVersion13) {
    CBytes b;
    b.dw(0xFF060699).dw(5);
    b.raw(CBytes::DefaultCorrection());
    // The imported list is empty, so the class definition comes with the first working image
    // instead.
    b.w(0);
    b.w(1).w(0xFFFF).w(1).w(6).chars("CImage");
    // No quality, no resolution, no rotation fields; the recipe flag is there.
    b.dw(8).dw(6).w(0).s("resized").dw(0).dw(0).w(0);
    b.dw(1).dw(0).dw(0).dw(1).s("n").dw(10).dw(20).w(0).dw(1).s("");
    b.dw(0).dw(1).dw(0);                     // keep all in memory, 45-bit on, colour tool on
    b.dw(1).dw(0);                           // auto save, no copies
    // Alternating flags in one column and all ones in the other tell the two columns apart and
    // reveal a shift by one.
    for (int i = 0; i < 7; i++) b.dw(i % 2);
    for (int i = 0; i < 7; i++) b.dw(1);
    b.dw(36).dw(24).dw(0).dw(0).dw(0).dw(1).dw(3);
    b.dw(10).dw(10).dw(10).dw(10);
    b.d(25.25).d(12.8).d(0.1);
    // Only four DWORDs: the overlaps and the tile mode are still missing, so 20 follows the 2
    // directly.
    b.dw(100).dw(64).dw(2).dw(20);
    b.dw(1).dw(0).dw(0).dw(12).dw(50).dw(60).dw(0);
    // The notes follow the resize fields at once, as this version has no filter settings or
    // kernel.
    b.s("trip").dw(640).dw(480);
    CPanoramaDoc doc;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(doc, "", b.v, reason), CProjectFile::ok) << reason;
    EXPECT_FALSE(doc.m_bDiscardImages);
    EXPECT_TRUE(doc.m_bUse45BitPixels);
    EXPECT_FALSE(doc.m_bColorToolDisabled);
    EXPECT_TRUE(doc.m_bAutoSave);
    EXPECT_FALSE(doc.m_bCopyImported);
    EXPECT_FALSE(doc.m_bProjectSave[0]);
    EXPECT_TRUE(doc.m_bProjectSave[1]);
    EXPECT_TRUE(doc.m_bArchiveSave[0]);
    EXPECT_EQ(doc.m_nTileMode, 1);
    EXPECT_EQ(doc.m_nGridSpacing, 12);
    EXPECT_EQ(doc.m_nResizeHeight, 50);
    EXPECT_EQ(doc.m_nResizeAspect, 0);
    // The filter type and kernel are absent from the file, so these are the defaults of a new
    // document.
    EXPECT_EQ(doc.m_nFilterType, 2);
    EXPECT_EQ(doc.m_dKernel[2][2], 2.0);
    EXPECT_EQ(doc.m_strNotes, "trip");
    EXPECT_EQ(doc.m_nNotesHeight, 480);
    ASSERT_EQ(doc.m_workingImages.size(), 1u);
    CImage* r = doc.m_workingImages[0];
    EXPECT_TRUE(r->m_bHasRecipe);
    EXPECT_TRUE(r->m_bArchiveSaveFlag);
    EXPECT_EQ(r->m_nProjectSaveMode, 1);
    EXPECT_EQ(r->m_nNotesHeight, 20);

    // Written back: version 13 with every field, the defaults of the fields
    // the old file lacked in their places.
    doc.m_bAutoSave = false;
    CBytes e;
    e.dw(0xFF060699).dw(13);
    e.raw(CBytes::DefaultCorrection());
    e.w(0);
    e.w(1).w(0xFFFF).w(1).w(6).chars("CImage");
    // The fields the old record lacked are now filled in: the leading DWORD 0, resolution unit 0
    // and both resolutions 1.0.
    e.dw(0).dw(8).dw(6).dw(0).f(1.0f).f(1.0f).w(0).s("resized").dw(0).dw(0).w(0);
    // The rotatable flag 1 and rotation 0 are inserted behind the notes size, and a 0 stands
    // between the recipe flag and the empty path.
    e.dw(1).dw(0).dw(0).dw(1).s("n").dw(10).dw(20).dw(1).dw(0).w(0).dw(1).dw(0).s("");
    // The fourth value, auto save, was 1 in the file read. It is 0 because the test cleared it
    // before writing.
    e.dw(0).dw(1).dw(0).dw(0).dw(0);
    for (int i = 0; i < 7; i++) e.dw(i % 2);
    for (int i = 0; i < 7; i++) e.dw(1);
    // Nine DWORDs where version 5 had seven; the two added ones are 0.
    e.dw(36).dw(24).dw(0).dw(0).dw(0).dw(0).dw(0).dw(1).dw(3);
    e.dw(10).dw(10).dw(10).dw(10);
    e.d(25.25).dw(0).d(12.8).d(0.1);
    // 10, 90 and 1 are inserted before the tile count: the default overlaps and the tile mode
    // given to old files.
    e.dw(100).dw(64).dw(2).dw(10).dw(90).dw(1).dw(20);
    e.dw(1).dw(0).dw(0).dw(12).dw(50).dw(60).dw(0);
    e.dw(1).dw(1).dw(1).dw(0).dw(1).dw(2).d(1.0);
    // Row by row: i = 12 is row 2, column 2, the centre.
    for (int i = 0; i < 25; i++) e.d(doc.m_dKernel[i / 5][i % 5]);
    e.s("trip").dw(640).dw(480);
    EXPECT_EQ(Store(doc), e.v);
}

TEST_F(ProjectFileFormatTest, SharedSourceIsWrittenOnceAndLongFormsAreUsed) {
    CPanoramaDoc doc;
    CImage* a = new CImage;
    a->SetName("imported");
    a->SetNotes(std::string(300, 'x'));
    doc.AddImage(a, doc.m_importedImages);
    for (int i = 0; i < 2; i++) {
        CImage* t = new CImage;
        t->SetName("trimmed");
        t->m_pSource = a;
        t->m_bHasRecipe = true;
        doc.AddImage(t, doc.m_workingImages);
    }
    // The class is number 1, the imported image 2 and the trimmed ones 3 and 4, so both sources
    // are stored as the word 2.
    std::vector<uint8_t> bytes = Store(doc);
    // The 300-character notes: 0xFF, then the WORD 300.
    const uint8_t longPrefix[] = {0xFF, 0x2C, 0x01, 'x'};
    auto it = std::search(bytes.begin(), bytes.end(), std::begin(longPrefix), std::end(longPrefix));
    EXPECT_NE(it, bytes.end());
    // Both trimmed images refer to object 2: the second mention is a number.
    CPanoramaDoc back;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(back, "", bytes, reason), CProjectFile::ok) << reason;
    ASSERT_EQ(back.m_workingImages.size(), 2u);
    // Comparing pointers shows that one shared object came back, not two copies.
    EXPECT_EQ(back.m_workingImages[0]->m_pSource, back.m_importedImages[0]);
    EXPECT_EQ(back.m_workingImages[1]->m_pSource, back.m_importedImages[0]);
    EXPECT_EQ(back.m_importedImages[0]->GetNotes(), std::string(300, 'x'));
    EXPECT_EQ(Store(back), bytes);
}

TEST_F(ProjectFileFormatTest, TextRoundTripsAsWindows1252OrWide) {
    struct Case { const char* utf8; std::vector<uint8_t> encoded; };
    // The accented letter has a one-byte code in Windows-1252, so the length 4 counts bytes. The
    // Greek word has none, so it is marked with 0xFF and the word 0xFFFE, then stored as 6 UTF-16
    // units of two bytes, low byte first: 0x0386 becomes 86 03.
    const Case cases[] = {
        {"Café", {4, 'C', 'a', 'f', 0xE9}},
        {"Άλπεις", {0xFF, 0xFE, 0xFF, 6, 0x86, 0x03, 0xBB, 0x03, 0xC0, 0x03, 0xB5, 0x03, 0xB9, 0x03, 0xC2, 0x03}},
    };
    for (const Case& c : cases) {
        CPanoramaDoc doc;
        doc.m_strNotes = c.utf8;
        std::vector<uint8_t> bytes = Store(doc);
        // The notes stand before the last two DWORDs.
        std::vector<uint8_t> tail(bytes.end() - 8 - c.encoded.size(), bytes.end() - 8);
        EXPECT_EQ(tail, c.encoded) << c.utf8;
        CPanoramaDoc back;
        std::string reason;
        ASSERT_EQ(CProjectFile::ReadBytes(back, "", bytes, reason), CProjectFile::ok) << reason;
        EXPECT_EQ(back.m_strNotes, c.utf8);
    }
}

TEST_F(ProjectFileFormatTest, AnArchiveWritesAutoSaveAsZero) {
    CPanoramaDoc doc;
    doc.m_bAutoSave = true;
    std::vector<uint8_t> normal = Store(doc);
    doc.m_bArchiving = true;
    std::vector<uint8_t> archive = Store(doc);
    // The last 12 bytes are three DWORDs, which brings the offset to the low byte of auto save.
    size_t at = 8 + CBytes::DefaultCorrection().size() + 2 + 2 + 12;   // header, correction, lists, fields 4-6
    ASSERT_GT(normal.size(), at + 4);
    EXPECT_EQ(normal[at], 1);
    EXPECT_EQ(archive[at], 0);
    // With this one byte made equal, the full comparison proves that archiving changes nothing
    // else.
    normal[at] = 0;
    EXPECT_EQ(normal, archive);
}

}  // namespace

namespace {

TEST_F(ProjectFileFormatTest, ALongListTakesTheLongCount) {
    CPanoramaDoc doc;
    CImage* a = new CImage;
    a->SetName("imported");
    doc.AddImage(a, doc.m_importedImages);
    // Replaces the list made by AddImage, so the image is still registered once although it is
    // listed 70000 times.
    doc.m_importedImages.assign(70000, a);   // one object, then 69999 back references
    std::vector<uint8_t> bytes = Store(doc);
    size_t at = 8 + CBytes::DefaultCorrection().size();
    // 70000 is 0x11170, too large for the WORD count. The word 0xFFFF announces a DWORD, stored as
    // 70 11 01 00.
    const uint8_t count[] = {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00};
    EXPECT_TRUE(std::equal(std::begin(count), std::end(count), bytes.begin() + at));
    CPanoramaDoc back;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(back, "", bytes, reason), CProjectFile::ok) << reason;
    EXPECT_EQ(back.m_importedImages.size(), 70000u);
    // Repeated references must resolve to the single object, not create an image for each entry.
    EXPECT_EQ(back.m_allImages.size(), 1u);
}

// Objects read under the older class names are written back under them.
TEST_F(ProjectFileFormatTest, OlderClassNamesAreKept) {
    // The older document name must stay registered and carry schema 13, like the version written
    // now.
    EXPECT_NE(CRuntimeClass::FromName("CTessalineDoc"), nullptr);
    EXPECT_TRUE(CRuntimeClass::FromName("CTessalineDoc")->m_bVersionable);
    EXPECT_EQ(CRuntimeClass::FromName("CTessalineDoc")->m_nSchema, 13);
    CBytes b;
    b.dw(0xFF060699).dw(13);
    b.raw(CBytes::DefaultCorrection());
    // The same record layout as for CImage; only the class name and its length 10 differ.
    b.w(1).w(0xFFFF).w(1).w(10).chars("CTiffImage");
    b.dw(0).dw(4).dw(3).dw(0).f(1.0f).f(1.0f).w(0).s("imported").dw(0).dw(0).w(0);
    b.dw(0).dw(2).dw(0).dw(2).s("").dw(400).dw(300).dw(1).dw(0).w(0);
    b.dw(0).dw(0).s("");
    b.w(0);
    CPanoramaDoc settings;
    std::vector<uint8_t> plain = Store(settings);
    // Borrows the settings of an empty document, skipping its header, correction and two empty
    // list counts of 2 bytes each.
    b.v.insert(b.v.end(), plain.begin() + 8 + CBytes::DefaultCorrection().size() + 4, plain.end());
    CPanoramaDoc doc;
    std::string reason;
    ASSERT_EQ(CProjectFile::ReadBytes(doc, "", b.v, reason), CProjectFile::ok) << reason;
    // The object must keep the class it was read as, since the name written back is taken from it;
    // otherwise the bytes would change on the next save.
    EXPECT_STREQ(doc.m_importedImages[0]->GetRuntimeClass()->m_lpszClassName, "CTiffImage");
    EXPECT_EQ(Store(doc), b.v);
}

}  // namespace
