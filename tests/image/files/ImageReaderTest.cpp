// The extension rule, path parts, the reader's header checks and the header query.
#include "FileFixtures.h"

#include <sys/stat.h>

#include "platform/CAllocator.h"

namespace files_test {
namespace {

// The extension is what follows the last dot of the last path part, in lower case and without one
// trailing "$"; the kind is then chosen from that result. "a.tiff$$" therefore keeps "tiff$",
// which matches no kind, and the dot in "dir.tif/file" does not count because a separator comes
// after it.
TEST(ImageFileNames, ExtensionRule) {
    struct Case { const char* path; int kind; const char* ext; };
    const Case cases[] = {
        {"photo.TIF", CImageReader::kTiff, "tif"},
        {"/p/proj_imported_3$.tiff$", CImageReader::kTiff, "tiff"},
        {"a.tiff$$", CImageReader::kNone, "tiff$"},   // only one "$" goes
        {"a.JPeG", CImageReader::kJpeg, "jpeg"},
        {"a.jpg$", CImageReader::kJpeg, "jpg"},
        {"a.dib", CImageReader::kBmp, "dib"},
        {"a.b.Bmp", CImageReader::kBmp, "bmp"},
        {"a.png", CImageReader::kNone, "png"},
        {"noext", CImageReader::kNone, ""},
        {"dir.tif/file", CImageReader::kNone, ""},
        {"C:\\dir.jpg\\file", CImageReader::kNone, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFileKind(c.path), c.kind) << c.path;
        // Checked apart from the kind: "a.png" still yields "png" although no reader takes it.
        EXPECT_EQ(ImageFileExtension(c.path), c.ext) << c.path;
    }
}

// Paths split after the last separator of either style, even when both are mixed, and the folder
// keeps that separator. "D:\\x/y\\z.bmp" gives "D:\\x/y\\" and "z.bmp", so folder plus name is the
// path again.
TEST(ImageFileNames, NameAndFolderOfWindowsAndPosixPaths) {
    struct Case { const char* path; const char* name; const char* folder; };
    const Case cases[] = {
        {"D:\\trips\\alps_1.jpg", "alps_1.jpg", "D:\\trips\\"},
        {"/home/u/b.tif", "b.tif", "/home/u/"},
        {"D:\\x/y\\z.bmp", "z.bmp", "D:\\x/y\\"},
        {"b.tif", "b.tif", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
    // JoinPath adds "/" only when the folder does not already end in a separator of either style:
    // "/a" gains one, "D:\\a\\" does not.
    EXPECT_EQ(JoinPath("/a/", "b.jpg"), "/a/b.jpg");
    EXPECT_EQ(JoinPath("/a", "b.jpg"), "/a/b.jpg");
    EXPECT_EQ(JoinPath("D:\\a\\", "b.jpg"), "D:\\a\\b.jpg");
}

class ImageReaderTest : public CFilesTest {};

TEST_F(ImageReaderTest, BmpHeaderChecks) {
    const std::string kFormat = " has an unsupported format.";
    // Fields left out of a spec keep the defaults of CBmpSpec. A truncateTo of -1 keeps the whole
    // file. The message is a keyword, not the text itself: null means the file must open, "format"
    // and "size" pick the check made below.
    struct Case { const char* name; CBmpSpec spec; int truncateTo; const char* message; };
    // The file header takes 14 bytes and the info header 40, so a cut at 10 falls inside the first
    // and a cut at 30 inside the second. A height of INT32_MIN has no positive counterpart in 32
    // bits, and 100000 x 100000 pixels exceed a 32-bit count; rowsPresent = 0 lets such sizes be
    // declared without building the rows.
    const Case cases[] = {
        {"ok24", {}, -1, nullptr},
        {"ok32", {.bits = 32}, -1, nullptr},
        {"topdown", {.height = -2}, -1, nullptr},
        {"bits8", {.bits = 8}, -1, "format"},
        {"rle8", {.bits = 8, .compression = 1}, -1, "format"},
        {"bitfields32", {.bits = 32, .compression = 3}, -1, "format"},
        {"v5header", {.infoSize = 124}, -1, "format"},
        {"magic", {.magic = "BA"}, -1, "format"},
        {"short14", {}, 10, "format"},
        {"shortinfo", {}, 30, "format"},
        {"width0", {.width = 0}, -1, "size"},
        {"height0", {.height = 0}, -1, "size"},
        {"huge", {.width = 100000, .height = 100000, .rowsPresent = 0}, -1, "size"},
        {"minheight", {.height = INT32_MIN, .rowsPresent = 0}, -1, "size"},
    };
    for (const Case& c : cases) {
        // The host collects messages across the loop, so without this the count of one below would
        // include those of earlier cases.
        m_host.m_messages.clear();
        std::string path = Path(std::string(c.name) + ".bmp");
        std::vector<uint8_t> bytes = MakeBmp(c.spec);
        if (c.truncateTo >= 0) bytes.resize(size_t(c.truncateTo));
        WriteBytes(path, bytes);
        CImageReader* r = OpenImageReader(path);
        if (!c.message) {
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_EQ(r->m_nKind, CImageReader::kBmp);
            EXPECT_EQ(r->FileWidth(), 3);
            // The sign of the height gives only the row order: "topdown" declares -2 and must
            // report 2 as well.
            EXPECT_EQ(r->FileHeight(), 2);
            EXPECT_TRUE(m_host.m_messages.empty()) << c.name;
        } else {
            EXPECT_EQ(r, nullptr) << c.name;
            ASSERT_EQ(m_host.m_messages.size(), 1u) << c.name;
            const auto& m = m_host.m_messages[0];
            EXPECT_EQ(m.title, "Alert");
            EXPECT_EQ(m.icon, EMessageIcon::Error);
            // The format message is the path plus a fixed ending and is compared whole; the size
            // message also carries the picture's dimensions, so only its constant part is searched
            // for.
            if (std::string(c.message) == "format") EXPECT_EQ(m.text, path + kFormat);
            else EXPECT_NE(m.text.find("unsupported image size"), std::string::npos) << m.text;
        }
        // Refused cases arrive here with a null reader, which CloseImageReader has to accept.
        CloseImageReader(r);
    }
}

TEST_F(ImageReaderTest, MissingFilesOpenNothingAndSayNothing) {
    for (const char* name : {"none.bmp", "none.jpg", "none.tif", "none.tiff"})
        EXPECT_EQ(OpenImageReader(Path(name)), nullptr) << name;
    // The bytes are a good BMP, so it is the extension alone that keeps this file from opening.
    WriteBytes(Path("picture.png"), MakeBmp({}));
    EXPECT_EQ(OpenImageReader(Path("picture.png")), nullptr);
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Unlike a missing file, one that exists under a supported extension but cannot be decoded must
// produce a message. The BMP bytes under JPEG and TIFF names show that the reader is chosen by
// extension, not by content.
TEST_F(ImageReaderTest, EmptyAndMisnamedFilesAreReported) {
    struct Case { const char* name; bool bmpBytes; const char* text; const char* title; };
    const Case cases[] = {
        {"empty.bmp", false, " has an unsupported format.", "Alert"},
        {"empty.jpg", false, "Empty input file", "Alert"},
        {"empty.tif", false, "", " Error"},
        {"bitmap.jpg", true, "Not a JPEG file", "Alert"},
        {"bitmap.tiff", true, "", " Error"},
    };
    for (const Case& c : cases) {
        m_host.m_messages.clear();
        WriteBytes(Path(c.name), c.bmpBytes ? MakeBmp({}) : std::vector<uint8_t>{});
        EXPECT_EQ(OpenImageReader(Path(c.name)), nullptr) << c.name;
        ASSERT_FALSE(m_host.m_messages.empty()) << c.name;
        // Only the first message is examined and their number is left open; the title need only
        // contain the expected words.
        const auto& m = m_host.m_messages[0];
        EXPECT_NE(m.text.find(c.text), std::string::npos) << m.text;
        EXPECT_NE(m.title.find(c.title), std::string::npos) << m.title;
        EXPECT_EQ(m.icon, EMessageIcon::Error);
    }
}

// ReadHeader reports the size as it is after rotation: the 5 x 3 file stays 5 x 3 for 0 and 2 and
// becomes 3 x 5 for 1 and 3. The negative height must not show through.
TEST_F(ImageReaderTest, HeaderOfBmpWithRotation) {
    WriteBytes(Path("a.bmp"), MakeBmp({.width = 5, .height = -3}));
    for (int rotation : {0, 1, 2, 3}) {
        CImage img;
        img.m_strPixelFile = Path("a.bmp");
        img.m_nRotation = rotation;
        int w, h, unit;
        float xr, yr;
        ASSERT_TRUE(ReadHeader(&img, w, h, unit, xr, yr));
        EXPECT_EQ(w, rotation % 2 ? 3 : 5);
        EXPECT_EQ(h, rotation % 2 ? 5 : 3);
        EXPECT_EQ(unit, 0);
        EXPECT_EQ(xr, 1.0f);
        EXPECT_EQ(yr, 1.0f);
        EXPECT_FALSE(img.m_bFile16Bit);
    }
}

TEST_F(ImageReaderTest, HeaderFailsWithDefaultsWhenNothingOpens) {
    CImage img;
    img.m_bHasRecipe = true;   // no question asked
    img.m_strPixelFile = Path("gone.jpg");
    // These starting values differ from the expected ones, so the checks prove that a failing
    // ReadHeader still sets its outputs.
    int w = 7, h = 7, unit = 2;
    float xr = 5, yr = 5;
    EXPECT_FALSE(ReadHeader(&img, w, h, unit, xr, yr));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(xr, 1.0f);
    EXPECT_FALSE(img.m_bFile16Bit);
    EXPECT_EQ(img.m_strPixelFile, "");
}

TEST_F(ImageReaderTest, HeaderOfFilesWrittenByImageMagick) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    struct Case { const char* name; bool wide; const char* options; int unit; float xr, yr; bool file16; };
    // In inch.jpg and inch8.tif the two densities differ, so mixing up x and y would show.
    const Case cases[] = {
        {"inch.jpg", false, "-units PixelsPerInch -density 72x144", 1, 72, 144, false},
        {"cm.jpg", false, "-units PixelsPerCentimeter -density 30", 2, 30, 30, false},
        {"inch8.tif", false, "-type TrueColor -units PixelsPerInch -density 300x150", 1, 300, 150, false},
        {"cm16.tiff", true, "-type TrueColor -depth 16 -units PixelsPerCentimeter -density 40", 2, 40, 40, true},
        {"none.tif", false, "-type TrueColor -units Undefined -density 1", 0, 1, 1, false},
    };
    CPicture p8 = MakePattern(5, 3, false), p16 = MakePattern(5, 3, true);
    for (const Case& c : cases) {
        ASSERT_TRUE(ConvertPattern(c.wide ? p16 : p8, c.wide, c.options, Path(c.name))) << c.name;
        CImage img;
        img.m_strPixelFile = Path(c.name);
        // An odd rotation swaps width and height but not the resolutions: inch.jpg comes back as 3
        // x 5, still with 72 across and 144 down.
        img.m_nRotation = 3;
        int w, h, unit;
        float xr, yr;
        ASSERT_TRUE(ReadHeader(&img, w, h, unit, xr, yr)) << c.name;
        EXPECT_EQ(w, 3) << c.name;
        EXPECT_EQ(h, 5) << c.name;
        EXPECT_EQ(unit, c.unit) << c.name;
        EXPECT_NEAR(xr, c.xr, 0.01) << c.name;
        EXPECT_NEAR(yr, c.yr, 0.01) << c.name;
        // The sample depth is not an output argument; ReadHeader records it in the image.
        EXPECT_EQ(img.m_bFile16Bit, c.file16) << c.name;
    }
    EXPECT_TRUE(m_host.m_messages.empty());
}

}  // namespace
}  // namespace files_test

namespace files_test {
namespace {

TEST_F(ImageReaderTest, AttachFileReadsHeaderAndFailsCleanly) {
    WriteBytes(Path("a.bmp"), MakeBmp({.width = 5, .height = 3}));
    CImage img;
    // Set before attaching, because AttachFile stores the already turned size: 5 x 3 becomes 3 x
    // 5.
    img.m_nRotation = 1;
    EXPECT_TRUE(img.AttachFile(Path("a.bmp").c_str()));
    EXPECT_EQ(img.m_strPixelFile, Path("a.bmp"));
    EXPECT_EQ(img.m_nWidth, 3);
    EXPECT_EQ(img.m_nHeight, 5);
    EXPECT_TRUE(img.m_bDirty);
    // The pixels come when they are first used, through the image's Update.
    img.Update(0);
    EXPECT_FALSE(img.m_bDirty);
    // A clockwise turn makes the file's left column the top row, bottom end first. The turned
    // picture is 3 wide, so the file's top-left pixel lands at x = 2.
    EXPECT_EQ(DisplayPixel(img, 0, 0)[0], BmpByte(0, 0));   // the file's bottom-left pixel, turned clockwise
    EXPECT_EQ(DisplayPixel(img, 2, 0)[0], BmpByte(2, 0));   // its top-left one

    CImage lost;
    lost.m_bHasRecipe = true;
    EXPECT_FALSE(lost.AttachFile(Path("missing.bmp").c_str()));
    EXPECT_EQ(lost.m_strPixelFile, "");
    EXPECT_EQ(lost.m_nWidth, -1);
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Headers that declare far more pixels than their few bytes can hold are
// refused before anything is allocated; a damaged file that still holds
// a fair part of its picture is read.
TEST_F(ImageReaderTest, TinyFilesDeclaringHugePicturesAreRefused) {
    struct Case { const char* name; std::vector<uint8_t> bytes; bool refused; };
    // The share of data present decides, not the size: strip.bmp and quarter.bmp both declare 64 x
    // 50000, but 4 rows are refused while 12500, a quarter, are read. The list is not const
    // because the JPEG case joins it only when ImageMagick is there.
    std::vector<Case> cases = {
        {"tall.bmp", MakeBmp({.width = 4, .height = 268435455, .rowsPresent = 0}), true},
        {"wide.bmp", MakeBmp({.width = 553648127, .height = 2, .rowsPresent = 0}), true},
        {"strip.bmp", MakeBmp({.width = 64, .height = 50000, .rowsPresent = 4}), true},
        {"quarter.bmp", MakeBmp({.width = 64, .height = 50000, .rowsPresent = 12500}), false},
        {"line.tif", MakeTiff({.width = 1073741824, .height = 1, .bytesPresent = 40}), true},
        {"cut.tif", MakeTiff({.width = 400, .height = 300, .bytesPresent = 400 * 300}), false},
    };
    if (HaveConvert()) {
        // A JPEG header declaring 32000 x 32000 pixels in front of 1,242 bytes.
        ASSERT_TRUE(ConvertPattern(MakePattern(64, 64, false), false, "-quality 90", Path("small.jpg")));
        std::vector<uint8_t> b = ReadBytes(Path("small.jpg"));
        // Finds the baseline frame header, whose height and width are two big-endian bytes each at
        // offsets 5 and 7; 0x7d00 is 32000. The loop bound keeps b[i + 8] inside the file.
        for (size_t i = 0; i + 8 < b.size(); i++)
            if (b[i] == 0xff && b[i + 1] == 0xc0) {
                b[i + 5] = b[i + 7] = 0x7d;
                b[i + 6] = b[i + 8] = 0x00;
                break;
            }
        // Resizing after the patch fixes the amount of data, however well the encoder compressed
        // the pattern.
        b.resize(1242);
        cases.push_back({"huge.jpg", b, true});
    }
    for (const Case& c : cases) {
        m_host.m_messages.clear();
        WriteBytes(Path(c.name), c.bytes);
        CImageReader* r = OpenImageReader(Path(c.name));
        EXPECT_EQ(r == nullptr, c.refused) << c.name;
        if (c.refused) {
            // Such files get the format message, not the size one that BmpHeaderChecks expects for
            // impossible dimensions.
            ASSERT_EQ(m_host.m_messages.size(), 1u) << c.name;
            EXPECT_EQ(m_host.m_messages[0].text, Path(c.name) + " has an unsupported format.");
        }
        CloseImageReader(r);
    }
}

// What memory can hold bounds a photograph as it bounds every derived size:
// a sound file too large for it is refused with the size message.
TEST_F(ImageReaderTest, PicturesBeyondMemoryAreRefused) {
    WriteBytes(Path("big.bmp"), MakeBmp({.width = 600, .height = 400}));
    // The picture's 240000 pixels take 960000 bytes at four bytes each, less than the 1048576 set
    // here, so the bound is stricter than the bare pixels fitting.
    CAllocator::SetMemoryBytes(size_t(1) << 20);
    CImageReader* r = OpenImageReader(Path("big.bmp"));
    // Restored before any assertion can leave the test, since the limit is static and would carry
    // over into later tests.
    CAllocator::SetMemoryBytes(0);
    EXPECT_EQ(r, nullptr);
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_NE(m_host.m_messages[0].text.find("unsupported image size (600 x 400 pixels)"), std::string::npos);
    // The same file now opens, which shows that the limit alone caused the refusal.
    r = OpenImageReader(Path("big.bmp"));
    EXPECT_NE(r, nullptr);
    CloseImageReader(r);
}

// A named pipe (or another file that is not a regular one) never blocks the
// reader: it is refused at once, with a message, as photograph or pixel file.
TEST_F(ImageReaderTest, NamedPipesAreRefusedWithoutWaiting) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // reader that simply opened the file would hang the test. The supported extensions make sure
    // that each kind of reader is tried.
    for (const char* name : {"pipe.bmp", "pipe.jpg", "pipe.tif"}) {
        m_host.m_messages.clear();
        ASSERT_EQ(mkfifo(Path(name).c_str(), 0600), 0) << name;
        CImage img;
        EXPECT_FALSE(img.AttachFile(Path(name).c_str())) << name;
        ASSERT_FALSE(m_host.m_messages.empty()) << name;
        EXPECT_EQ(m_host.m_messages[0].text, Path(name) + " is not a regular file.");
    }
    // A folder with a picture's extension is not a regular file either and must give no reader;
    // whether a message appears is not checked.
    fs::create_directories(Path("folder.tif"));
    EXPECT_EQ(OpenImageReader(Path("folder.tif")), nullptr);
}

}  // namespace
}  // namespace files_test
