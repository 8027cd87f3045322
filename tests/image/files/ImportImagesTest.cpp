// Importing photographs into a project: order, the first-import rule, skipped
// files; and the old class name of imported images.
#include "FileFixtures.h"

#include <algorithm>

#include "image/CPixelFileSearch.h"
#include "image/CTiffImage.h"
#include "platform/CArchive.h"

namespace files_test {
namespace {

// Keeps each hint with its object in the order of arrival, so a test can check the sequence of
// notifications. The pointers are only compared.
struct CRecordingView : CView {
    std::vector<std::pair<long, CObject*>> m_updates;
    void OnUpdate(CView*, long lHint, CObject* pHint) override { m_updates.push_back({lHint, pHint}); }
};

class ImportImagesTest : public CFilesTest {
protected:
    void SetUp() override {
        CFilesTest::SetUp();
        m_doc.AddView(&m_view);
    }
    // The view is declared after the document and so is destroyed before it; detaching it first
    // leaves the document no pointer to a dead view.
    void TearDown() override {
        m_doc.RemoveView(&m_view);
        CFilesTest::TearDown();
    }
    // Answers the file dialog with these names, in the order given, so any sorting seen afterwards
    // is the document's work. The answer must be queued before ImportImages runs, as the dialog
    // takes it during the call.
    void Import(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& n : names) paths.push_back(Path(n));
        m_host.m_dialogResults.push_back(paths);
        m_doc.ImportImages();
    }
    std::vector<std::string> ImportedNames() const {
        std::vector<std::string> names;
        for (CImage* p : m_doc.m_importedImages) names.push_back(FileNameOf(p->m_strPixelFile));
        return names;
    }
    // A 16-bit RGB TIFF (made by ImageMagick), or "" when it is not installed.
    std::string Make16BitTiff(const std::string& name) {
        if (!HaveConvert()) return "";
        return ConvertPattern(MakePattern(4, 2, true), true, "-type TrueColor -depth 16", Path(name)) ? name : "";
    }
    CPanoramaDoc m_doc;
    CRecordingView m_view;
};

// Files sort by byte value, not alphabetically or by number: "A" (65) comes before "a" (97), and
// "x10" before "x2" because "1" is less than "2".
TEST_F(ImportImagesTest, SortedByBytesAndSetUpAsImported) {
    for (const char* n : {"b.bmp", "A.bmp", "a.bmp", "x10.bmp", "x2.bmp"}) WriteBytes(Path(n), MakeBmp({.width = 3, .height = 2}));
    Import({"b.bmp", "x2.bmp", "A.bmp", "a.bmp", "x10.bmp"});
    EXPECT_EQ(ImportedNames(), (std::vector<std::string>{"A.bmp", "a.bmp", "b.bmp", "x10.bmp", "x2.bmp"}));
    ASSERT_EQ(m_host.m_dialogRequests.size(), 1u);
    const CFileDialogRequest& d = m_host.m_dialogRequests[0];
    EXPECT_TRUE(d.m_bMultiSelect);
    EXPECT_TRUE(d.m_bMustExist);
    EXPECT_EQ(d.m_strDefaultExt, ".tiff");
    EXPECT_EQ(d.m_strFilter, CPixelFileSearch::kImportFilter);
    for (CImage* p : m_doc.m_importedImages) {
        EXPECT_EQ(p->GetName(), "imported");
        EXPECT_EQ(p->GetDocument(), &m_doc);
        EXPECT_EQ(p->m_pCorrection, &m_doc.m_colorCorrection);
        EXPECT_EQ(p->m_nWidth, 3);
        EXPECT_EQ(p->m_nHeight, 2);
        EXPECT_FALSE(p->m_bHasRecipe);
        EXPECT_TRUE(p->m_bDirty);   // pixels are read when first needed
        // An imported image stands in two lists, the imported ones and the list of all images.
        EXPECT_NE(std::find(m_doc.m_allImages.begin(), m_doc.m_allImages.end(), p), m_doc.m_allImages.end());
    }
    // The current image is the last in sorted order, here "x2.bmp", not the last one chosen.
    EXPECT_EQ(m_doc.m_pCurrentImage, m_doc.m_importedImages.back());
    EXPECT_TRUE(m_doc.IsModified());
    // One "added" hint per image, in order, then a full redraw.
    ASSERT_EQ(m_view.m_updates.size(), 6u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(m_view.m_updates[i].first, 1);
        EXPECT_EQ(m_view.m_updates[i].second, m_doc.m_importedImages[i]);
    }
    EXPECT_EQ(m_view.m_updates[5].first, 0);
}

// The first file imported into a document sets the pixel depth and the colour tool flag together;
// a later file of another depth changes neither.
TEST_F(ImportImagesTest, FirstImportDecidesPixelDepth) {
    WriteBytes(Path("a.bmp"), MakeBmp({}));
    const std::string tiff16 = Make16BitTiff("deep.tiff");
    // An empty name also results when the conversion itself fails, and the test is then skipped as
    // well.
    if (tiff16.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    struct Case { const char* first; const char* later; bool wide; };
    const Case cases[] = {{"a.bmp", nullptr, false}, {"deep.tiff", nullptr, true}, {"a.bmp", "deep.tiff", false}};
    for (const Case& c : cases) {
        // Each case needs a fresh document, since the rule depends on nothing having been imported
        // before.
        CPanoramaDoc doc;
        // With "a.bmp" the 45-bit flag starts true and must end false, so a document that left its
        // flags alone would fail.
        doc.m_bUse45BitPixels = !c.wide;          // the opposite of what the first file says
        doc.m_bColorToolDisabled = c.wide;
        m_host.m_dialogResults.push_back({Path(c.first)});
        doc.ImportImages();
        if (c.later) {
            // Each import opens its own dialog and needs its own queued answer.
            m_host.m_dialogResults.push_back({Path(c.later)});
            doc.ImportImages();
        }
        EXPECT_EQ(doc.m_bUse45BitPixels, c.wide) << c.first;
        EXPECT_EQ(doc.m_bColorToolDisabled, !c.wide) << c.first;
        EXPECT_EQ(doc.m_importedImages.size(), c.later ? 2u : 1u);
    }
}

TEST_F(ImportImagesTest, CancelledDialogOnlyRedraws) {
    // No answer is queued, which the scripted host treats as a cancelled dialog. The document is
    // still marked modified and the views get the one redraw hint.
    m_doc.ImportImages();
    EXPECT_TRUE(m_doc.m_importedImages.empty());
    EXPECT_TRUE(m_doc.IsModified());
    ASSERT_EQ(m_view.m_updates.size(), 1u);
    EXPECT_EQ(m_view.m_updates[0].first, 0);
}

// A chosen file that cannot be read, with "Open Alternate File" cancelled,
// is left out rather than imported without a size.
TEST_F(ImportImagesTest, UnreadableFileIsLeftOut) {
    WriteBytes(Path("good.bmp"), MakeBmp({}));
    WriteBytes(Path("rle.bmp"), MakeBmp({.bits = 8, .compression = 1}));
    // One answer is queued, for the import dialog itself; the question for an alternate file finds
    // none and counts as cancelled.
    Import({"rle.bmp", "good.bmp"});
    EXPECT_EQ(ImportedNames(), std::vector<std::string>{"good.bmp"});
    // The failed image must be gone from the list of all images too, not only from the imported
    // ones.
    EXPECT_EQ(m_doc.m_allImages.size(), 1u);
    // Two messages come from the one bad file: first the reader's reason, then the general one
    // that it cannot be opened.
    ASSERT_EQ(m_host.m_messages.size(), 2u);
    EXPECT_EQ(m_host.m_messages[0].text, Path("rle.bmp") + " has an unsupported format.");
    EXPECT_EQ(m_host.m_messages[1].text, "Cannot open file " + Path("rle.bmp") + ".");
    EXPECT_EQ(m_doc.m_pCurrentImage, m_doc.m_importedImages.back());
}

// Stores an image of the old class, loads it and stores it again: the class name must survive both
// ways.
TEST(TiffImageClass, OldClassNameLoadsAndIsWrittenBack) {
    const CRuntimeClass* rc = RUNTIME_CLASS(CTiffImage);
    EXPECT_STREQ(rc->m_lpszClassName, "CTiffImage");
    EXPECT_EQ(rc->m_nSchema, 1);
    EXPECT_EQ(rc->m_pBaseClass, RUNTIME_CLASS(CImage));
    EXPECT_EQ(CRuntimeClass::FromName("CTiffImage"), rc);

    CScriptedHost host;
    CHost::Set(&host);
    CPanoramaDoc doc;
    doc.m_nFileVersion = 13;
    CTiffImage* pOld = new CTiffImage;
    pOld->SetName("imported");
    pOld->m_nWidth = 4;
    pOld->m_nHeight = 2;
    doc.AddImage(pOld, doc.m_importedImages);
    CArchive out(CArchive::store);
    out.m_pDocument = &doc;
    out.WriteObject(pOld);
    const std::vector<uint8_t> bytes = out.GetBuffer();
    const std::string name = "CTiffImage";
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), name.begin(), name.end()), bytes.end());

    CArchive in(CArchive::load, bytes);
    in.m_pDocument = &doc;
    // The caller asks for a CImage, but the class name in the archive decides what is created, so
    // a CTiffImage comes back.
    CObject* pLoaded = in.ReadObject(RUNTIME_CLASS(CImage));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetRuntimeClass(), rc);
    CImage* pImage = static_cast<CImage*>(pLoaded);
    EXPECT_EQ(pImage->GetName(), "imported");
    EXPECT_EQ(pImage->m_nWidth, 4);
    CArchive again(CArchive::store);
    again.m_pDocument = &doc;
    again.WriteObject(pImage);
    // Identical bytes show that nothing the archive holds is lost or changed by loading.
    EXPECT_EQ(again.GetBuffer(), bytes);
    delete pImage;
    // The host is a local variable, so the global pointer to it is cleared before it goes out of
    // scope.
    CHost::Set(nullptr);
}

}  // namespace
}  // namespace files_test
