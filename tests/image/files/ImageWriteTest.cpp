// Files written here, read back by other programs (tiffinfo, ImageMagick, Pillow) and by our readers.
#include "FileFixtures.h"

#include "image/CJpegEncoder.h"
#include "support/TestProject.h"

namespace files_test {
namespace {

class ImageWriteTest : public CFilesTest {
protected:
    // A 24-bit image with the 8-bit pattern (blue, green, red of Pattern8's red, green, blue).
    void Fill8(CImage& img, int w, int h) {
        FillImage8(&img, w, h, [](int x, int y, int k) { return Pattern8(x, y, 2 - k); });
    }
    std::string PillowInfo(const std::string& path, const std::string& expr) {
        return Capture("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + path + "'); print(" + expr + ")\"");
    }
};

TEST_F(ImageWriteTest, BmpHeadersRowsAndFlags) {
    CImage img;
    Fill8(img, 5, 3);
    uint8_t* flagged = img.m_pDisplay + ((3 - 1 - 1) * 5 + 2) * 4;   // pixel (2, 1)
    flagged[3] = 1;
    ASSERT_TRUE(img.WriteFile(Path("out.bmp").c_str()));
    std::vector<uint8_t> b = ReadBytes(Path("out.bmp"));
    ASSERT_EQ(b.size(), 5u * 3 * 4 + 54);
    const uint8_t header[54] = {'B', 'M', 114, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 32, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 54), std::vector<uint8_t>(header, header + 54));
    // Bottom row first, blue, green, red, flag.
    EXPECT_EQ(b[54], Pattern8(0, 2, 2));
    EXPECT_EQ(b[54 + 2], Pattern8(0, 2, 0));
    EXPECT_EQ(b[54 + 5 * 4 + 2 * 4 + 3], 1);
    CImage back;
    ASSERT_TRUE(ReadInto(back, Path("out.bmp")));
    EXPECT_EQ(std::vector<uint8_t>(back.m_pDisplay, back.m_pDisplay + 60),
              std::vector<uint8_t>(img.m_pDisplay, img.m_pDisplay + 60));
    if (HavePillow()) {
        CPicture p = DecodeWithPillow(Path("out.bmp"));
        ASSERT_EQ(p.w, 5);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                for (int c = 0; c < 3; c++) EXPECT_EQ(p.At(x, y, c), Pattern8(x, y, c));
    }
}

TEST_F(ImageWriteTest, JpegDensityRoundsHalfAwayFromZero) {
    if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
    struct Case { int unit; float x, y; const char* density; };
    const Case cases[] = {{1, 299.6f, 300.4f, "1 (300, 300)"}, {2, 72.5f, 0.4f, "2 (73, 0)"}, {0, 1.0f, 1.0f, "0 (1, 1)"}};
    for (const Case& c : cases) {
        CImage img;
        FillImage8(&img, 16, 8, [](int, int, int k) { return uint8_t(k == 0 ? 50 : k == 1 ? 100 : 200); });
        img.m_nResolutionUnit = c.unit;
        img.m_fXResolution = c.x;
        img.m_fYResolution = c.y;
        ASSERT_TRUE(img.WriteFile(Path("d.jpg").c_str()));
        EXPECT_EQ(PillowInfo(Path("d.jpg"), "im.info['jfif_unit'], im.info['jfif_density'], im.size, im.mode"),
                  std::string(c.density) + " (16, 8) RGB\n");
        // A flat colour survives the library's default quality closely, red first in the file.
        CPicture p = DecodeWithPillow(Path("d.jpg"));
        ASSERT_EQ(p.w, 16);
        EXPECT_NEAR(p.At(7, 3, 0), 200, 3);
        EXPECT_NEAR(p.At(7, 3, 1), 100, 3);
        EXPECT_NEAR(p.At(7, 3, 2), 50, 3);
        // Our reader sees what Pillow sees.
        CImage back;
        ASSERT_TRUE(ReadInto(back, Path("d.jpg")));
        EXPECT_EQ(back.m_nResolutionUnit, 0);   // ReadInto reads pixels only
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++)
                for (int k = 0; k < 3; k++) EXPECT_NEAR(DisplayPixel(back, x, y)[k], p.At(x, y, 2 - k), 1);
    }
}

TEST_F(ImageWriteTest, Tiff8TagsAndPixels) {
    if (!HaveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
    CImage img;
    Fill8(img, 5, 3);
    img.m_nResolutionUnit = 2;
    img.m_fXResolution = 40;
    img.m_fYResolution = 20;
    ASSERT_TRUE(img.WriteFile(Path("out.TIF").c_str()));
    const std::string info = Capture("tiffinfo '" + Path("out.TIF") + "'");
    for (const char* line : {"Image Width: 5 Image Length: 3", "Resolution: 40, 20 pixels/cm", "Bits/Sample: 8",
                             "Compression Scheme: None", "Photometric Interpretation: RGB color",
                             "Samples/Pixel: 3", "Rows/Strip: 100", "Planar Configuration: single image plane"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    if (HavePillow()) {
        CPicture p = DecodeWithPillow(Path("out.TIF"));
        ASSERT_EQ(p.w, 5);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                for (int c = 0; c < 3; c++) EXPECT_EQ(p.At(x, y, c), Pattern8(x, y, c));
    }
}

// An image that keeps the 48-bit store: ".tiff" (also as a swap file name)
// writes its samples unchanged at 16 bits, ".tif" the 8-bit rendering.
TEST_F(ImageWriteTest, Tiff16FromTheStoreAnd8BitRendering) {
    if (!HaveConvert() || !HaveTool("tiffinfo")) GTEST_SKIP() << "ImageMagick or tiffinfo is not installed";
    CTestProject project;
    project.m_pDoc->m_bUse45BitPixels = true;
    CImage* img = project.Add(new CImage);
    const int w = 37;   // rows long enough for the vectorised row loops and their remainders
    FillImage16(img, w, 3, [](int x, int y, int k) { return Pattern16(x, y, 2 - k); });
    img->m_nResolutionUnit = 1;
    img->m_fXResolution = img->m_fYResolution = 300;
    for (const char* name : {"wide.tiff", "swap$.tiff$"}) {
        ASSERT_TRUE(img->WriteFile(Path(name).c_str())) << name;
        const std::string info = Capture("tiffinfo '" + Path(name) + "'");
        EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    }
    // ImageMagick's samples, big-endian red, green, blue: exactly the stored ones.
    std::string raw = Capture(ConvertTool() + " '" + Path("wide.tiff") + "' -depth 16 -endian MSB rgb:-");
    ASSERT_EQ(raw.size(), size_t(w) * 3 * 6);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                const size_t at = (size_t(y) * w + x) * 6 + c * 2;
                EXPECT_EQ(uint16_t(uint8_t(raw[at]) << 8 | uint8_t(raw[at + 1])), Pattern16(x, y, c));
            }
    // The swap file reads back into the store unchanged.
    CImage back;
    back.SetName("imported");
    back.SetDocument(project.m_pDoc);
    ASSERT_TRUE(ReadInto(back, Path("swap$.tiff$")));
    EXPECT_TRUE(back.m_bFile16Bit);
    EXPECT_EQ(std::vector<uint16_t>(back.m_pPixels->m_pData, back.m_pPixels->m_pData + w * 9),
              std::vector<uint16_t>(img->m_pPixels->m_pData, img->m_pPixels->m_pData + w * 9));

    ASSERT_TRUE(img->WriteFile(Path("narrow.tif").c_str()));
    EXPECT_NE(Capture("tiffinfo '" + Path("narrow.tif") + "'").find("Bits/Sample: 8"), std::string::npos);
    std::string raw8 = Capture(ConvertTool() + " '" + Path("narrow.tif") + "' -depth 8 rgb:-");
    ASSERT_EQ(raw8.size(), size_t(w) * 3 * 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(uint8_t(raw8[(size_t(y) * w + x) * 3 + c]), DisplayPixel(*img, x, y)[2 - c]);
    EXPECT_TRUE(project.m_host.m_messages.empty());
}

// The display's rows are handed to the encoder as they are stored: the file
// is byte for byte the library's encoding of the RGB rows, whatever the flags.
TEST_F(ImageWriteTest, JpegIsTheLibrarysEncodingOfTheRgbRows) {
    const int w = 37, h = 19;
    CImage img;
    FillImage8(&img, w, h, [](int x, int y, int k) { return uint8_t(x * 11 + y * 29 + k * 70 + x * y); });
    for (int i = 0; i < w * h; i += 3) img.m_pDisplay[i * 4 + 3] = 1;
    img.m_nResolutionUnit = 1;
    img.m_fXResolution = img.m_fYResolution = 240;
    ASSERT_TRUE(img.WriteFile(Path("ours.jpg").c_str()));
    CJpegEncoder ref;
    ASSERT_TRUE(ref.Open(Path("ref.jpg")));
    ASSERT_TRUE(ref.Start(w, h, 1, 240, 240));
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) row[size_t(x) * 3 + c] = DisplayPixel(img, x, y)[2 - c];
        ASSERT_TRUE(ref.WriteRow(row.data()));
    }
    ASSERT_TRUE(ref.Finish());
    ASSERT_TRUE(ref.Close());
    const std::vector<uint8_t> ours = ReadBytes(Path("ours.jpg"));
    EXPECT_GT(ours.size(), 100u);
    EXPECT_TRUE(ours == ReadBytes(Path("ref.jpg")));
}

TEST_F(ImageWriteTest, FailuresReturnFalseWithoutAMessage) {
    CImage img;
    Fill8(img, 4, 4);
    for (const char* path : {"/nonexistent-dir/x.bmp", "/nonexistent-dir/x.jpg", "/nonexistent-dir/x.tif"})
        EXPECT_FALSE(img.WriteFile(path)) << path;
    EXPECT_FALSE(img.WriteFile(Path("x.png").c_str()));
    EXPECT_FALSE(fs::exists(Path("x.png")));
    CImage empty;
    EXPECT_FALSE(empty.WriteBMP(Path("e.bmp").c_str()));
    EXPECT_TRUE(m_host.m_messages.empty()) << m_host.m_messages[0].title << ": " << m_host.m_messages[0].text;
}

// Rows go out in blocks of the progress step: a picture of several blocks
// (the last one short) is the store byte for byte.
TEST_F(ImageWriteTest, BmpBlocksMatchTheStore) {
    CImage img;
    Fill8(img, 7, 251);
    ASSERT_TRUE(img.WriteFile(Path("blocks.bmp").c_str()));
    std::vector<uint8_t> b = ReadBytes(Path("blocks.bmp"));
    ASSERT_EQ(b.size(), 7u * 251 * 4 + 54);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()),
              std::vector<uint8_t>(img.m_pDisplay, img.m_pDisplay + 7 * 251 * 4));
}

// The BMP and JPEG writers buffer large blocks: a device that takes nothing
// still fails the write, with no message, and the failed file (here a link)
// is removed.
TEST_F(ImageWriteTest, AFullDeviceFailsTheBufferedWriters) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
    CImage img;
    Fill8(img, 300, 251);
    for (const char* name : {"full.bmp", "full.jpg"}) {
        fs::create_symlink("/dev/full", Path(name));
        EXPECT_FALSE(img.WriteFile(Path(name).c_str())) << name;
        EXPECT_FALSE(fs::is_symlink(Path(name))) << name;
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(ImageWriteTest, ProgressTitle) {
    CImage img;
    Fill8(img, 4, 4);
    ASSERT_TRUE(img.WriteFile(Path("p.bmp").c_str()));
    ASSERT_FALSE(m_host.m_titles.empty());
    EXPECT_EQ(m_host.m_titles[0], "Writing p.bmp");
}

}  // namespace
}  // namespace files_test
