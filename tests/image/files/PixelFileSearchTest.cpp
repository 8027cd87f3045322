// Finding moved pixel files: project folder, recorded path, alternate folder, the user.
#include "FileFixtures.h"

#include "image/CPixelFileSearch.h"

namespace files_test {
namespace {

// Gives each test a document whose project folder exists on disk and an image tied to that
// document. A test sets the recorded path, lets Search run, then reads the outcome from
// m_strPixelFile and from the messages and dialog requests collected in m_host.
class PixelFileSearchTest : public CFilesTest {
protected:
    void SetUp() override {
        CFilesTest::SetUp();
        fs::create_directories(m_dir / "project");
        fs::create_directories(m_dir / "moved");
        // The folder is kept with its trailing slash. The tests expect a found path to be this
        // string followed directly by the bare file name.
        m_doc.m_strProjectDir = Path("project") + "/";
        m_img.SetName("imported");
        m_img.m_pDoc = &m_doc;
    }
    void Put(const std::string& rel) { WriteBytes(Path(rel), MakeBmp({})); }
    // Runs the search; true when a reader opened (it is closed again).
    bool Search(CImage& img) {
        CImageReader* r = OpenPixelFile(&img);
        CloseImageReader(r);
        // The reader is already closed here, so the pointer may be compared with null but no
        // longer used.
        return r != nullptr;
    }
    CPanoramaDoc m_doc;
    CImage m_img;
};

TEST_F(PixelFileSearchTest, ProjectMovedFromWindowsFindsPhotoWithoutAQuestion) {
    Put("project/alps_1.jpg.bmp");
    // The drive and folder do not exist here. Only the part after the last backslash,
    // alps_1.jpg.bmp, can match, so the backslash has to count as a separator.
    m_img.m_strPixelFile = "D:\\trips\\alps_1.jpg.bmp";
    EXPECT_TRUE(Search(m_img));
    EXPECT_EQ(m_img.m_strPixelFile, Path("project") + "/alps_1.jpg.bmp");
    EXPECT_TRUE(m_host.m_messages.empty());
    EXPECT_TRUE(m_host.m_dialogRequests.empty());
}

TEST_F(PixelFileSearchTest, ProjectFolderComesBeforeRecordedPath) {
    Put("project/a.bmp");
    // Both copies hold the same bytes, so only the path stored afterwards tells which one was
    // opened.
    Put("moved/a.bmp");
    m_img.m_strPixelFile = Path("moved/a.bmp");
    EXPECT_TRUE(Search(m_img));
    EXPECT_EQ(m_img.m_strPixelFile, Path("project") + "/a.bmp");
}

TEST_F(PixelFileSearchTest, RecordedPathWhenNotInProjectFolder) {
    Put("moved/a.bmp");
    m_img.m_strPixelFile = Path("moved/a.bmp");
    EXPECT_TRUE(Search(m_img));
    EXPECT_EQ(m_img.m_strPixelFile, Path("moved/a.bmp"));
    m_doc.m_strProjectDir.clear();   // unknown project folder: straight to the recorded path
    EXPECT_TRUE(Search(m_img));
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(PixelFileSearchTest, ThreeMissingPhotosAskOnce) {
    for (const char* n : {"p1.bmp", "p2.bmp", "p3.bmp"}) Put(std::string("moved/") + n);
    // One answer is queued for three images. p2 and p3 must be found through the folder remembered
    // from the first pick; another question would raise the counts checked below.
    m_host.m_dialogResults.push_back({Path("moved/p1.bmp")});
    CImage img[3];
    for (int i = 0; i < 3; i++) {
        img[i].SetName("imported");
        img[i].m_pDoc = &m_doc;
        img[i].m_strPixelFile = "/old/place/p" + std::to_string(i + 1) + ".bmp";
        EXPECT_TRUE(Search(img[i])) << i;
        EXPECT_EQ(img[i].m_strPixelFile, Path("moved/p" + std::to_string(i + 1) + ".bmp"));
    }
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text, "Cannot open file /old/place/p1.bmp.");
    EXPECT_EQ(m_host.m_messages[0].title, "Alert");
    EXPECT_EQ(m_host.m_messages[0].icon, EMessageIcon::Error);
    ASSERT_EQ(m_host.m_dialogRequests.size(), 1u);
    const CFileDialogRequest& d = m_host.m_dialogRequests[0];
    EXPECT_EQ(d.m_strTitle, "Open Alternate File");
    EXPECT_EQ(d.m_strInitialName, "p1.bmp");
    EXPECT_EQ(d.m_strInitialDir, m_doc.m_strProjectDir);
    EXPECT_FALSE(d.m_bMultiSelect);
    EXPECT_EQ(d.m_strFilter, CPixelFileSearch::kImportFilter);
    EXPECT_EQ(m_doc.m_strAlternateDir, Path("moved") + "/");
}

TEST_F(PixelFileSearchTest, GivingUpForgetsTheFile) {
    struct Case { const char* name; bool recipe; bool cancel; size_t messages; size_t dialogs; };
    const Case cases[] = {
        {"derived image: silent", true, false, 0, 0},
        {"user cancels", false, true, 1, 1},
        {"user picks an unsupported file", false, false, 2, 1},
    };
    for (const Case& c : cases) {
        m_host.m_messages.clear();
        m_host.m_dialogRequests.clear();
        // Compression 1 at 8 bits is run-length coding: a well-formed header, but a format the
        // search has to turn down.
        WriteBytes(Path("moved/rle.bmp"), MakeBmp({.bits = 8, .compression = 1}));
        // The derived image gets an answer too, although it must not ask. The clear at the end of
        // the pass keeps that unused answer from reaching the next case.
        if (!c.cancel) m_host.m_dialogResults.push_back({Path("moved/rle.bmp")});
        CImage img;
        img.m_pDoc = &m_doc;
        img.m_bHasRecipe = c.recipe;
        img.m_strPixelFile = Path("gone.bmp");
        EXPECT_FALSE(Search(img)) << c.name;
        EXPECT_EQ(img.m_strPixelFile, "") << c.name;
        // An unsupported pick gives two messages: the missing file first, then the format of the
        // file chosen.
        EXPECT_EQ(m_host.m_messages.size(), c.messages) << c.name;
        EXPECT_EQ(m_host.m_dialogRequests.size(), c.dialogs) << c.name;
        // A failed pick must not be remembered as a folder. The document is shared by the cases,
        // so it would also change the next search.
        EXPECT_EQ(m_doc.m_strAlternateDir, "") << c.name;
        m_host.m_dialogResults.clear();
    }
    EXPECT_EQ(m_host.m_messages.back().text, Path("moved/rle.bmp") + " has an unsupported format.");
}

TEST_F(PixelFileSearchTest, UnreadableCandidateIsReportedOnceAndSearchGoesOn) {
    // A damaged copy in the project folder; the recorded file is fine.
    WriteBytes(Path("project/a.bmp"), {'B', 'M'});
    Put("moved/a.bmp");
    m_img.m_strPixelFile = Path("moved/a.bmp");
    EXPECT_TRUE(Search(m_img));
    EXPECT_EQ(m_img.m_strPixelFile, Path("moved/a.bmp"));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text, Path("project") + "/a.bmp has an unsupported format.");
}

}  // namespace
}  // namespace files_test

namespace files_test {
namespace {

// The image's own pixel step finds a photo recorded with a Windows path in
// the project's folder and reads it, without asking.
TEST_F(PixelFileSearchTest, UpdateReadsMovedPhoto) {
    WriteBytes(Path("project/alps_2.bmp"), MakeBmp({.width = 2, .height = 2}));
    m_img.m_strPixelFile = "D:\\trips\\alps_2.bmp";
    m_img.m_nWidth = m_img.m_nHeight = 2;
    m_img.m_bDirty = true;
    m_img.Update(0);
    EXPECT_FALSE(m_img.m_bDirty);
    EXPECT_EQ(m_img.m_strPixelFile, Path("project") + "/alps_2.bmp");
    ASSERT_NE(m_img.m_pDisplay, nullptr);
    // A BMP of positive height stores its bottom row first, so display pixel (0, 1) of this
    // two-row image carries the file's first sample.
    EXPECT_EQ(DisplayPixel(m_img, 0, 1)[0], BmpByte(0, 0));
    EXPECT_TRUE(m_host.m_messages.empty());
}

}  // namespace
}  // namespace files_test
