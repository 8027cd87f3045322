// Reading files that other programs wrote, under all four rotations, into
// both stores; cancel; damaged input.
#include "FileFixtures.h"

#include "image/CJpegDecoder.h"

#include <jpeglib.h>
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

namespace files_test {
namespace {

constexpr int kW = 5, kH = 3;   // non-square; odd width gives BMP row padding

enum class EMaker { Convert, Tiffcp, PillowRgba, Pillow };

// One fixture: how it is made and what a reader must find in it.
struct CFixture {
    const char* name;      // file name (its extension picks the reader)
    bool wide;             // made from the 16-bit pattern
    bool grey;             // made from a grey picture
    const char* options;   // ImageMagick options (or tiffcp options on the uncompressed file)
    EMaker maker;
    bool lossy;            // compare with Pillow's decoding
    bool file16;           // expected m_bFile16Bit
};

const CFixture kFixtures[] = {
    {"rgb8.tif", false, false, "-type TrueColor -depth 8 -compress None", EMaker::Convert, false, false},
    {"rgb8_lzw.tif", false, false, "-type TrueColor -depth 8 -compress LZW", EMaker::Convert, false, false},
    {"rgb8_zip.tiff", false, false, "-type TrueColor -depth 8 -compress Zip", EMaker::Convert, false, false},
    {"rgb8_planar.tif", false, false, "-p separate", EMaker::Tiffcp, false, false},
    {"rgb8_planar_im.tif", false, false, "-type TrueColor -depth 8 -interlace Plane -compress LZW", EMaker::Convert, false, false},
    {"rgb16.tif", true, false, "-type TrueColor -depth 16 -compress None", EMaker::Convert, false, true},
    {"rgb16_msb.tif", true, false, "-type TrueColor -depth 16 -compress None -define tiff:endian=msb", EMaker::Convert, false, true},
    {"rgb16_lzw.tif", true, false, "-type TrueColor -depth 16 -compress LZW", EMaker::Convert, false, true},
    {"rgb16_zip.tiff", true, false, "-type TrueColor -depth 16 -compress Zip", EMaker::Convert, false, true},
    {"rgb16_planar.tif", true, false, "-type TrueColor -depth 16 -interlace Plane -compress None", EMaker::Convert, false, true},
    {"rgb16_planar_zip.tif", true, false, "-type TrueColor -depth 16 -interlace Plane -compress Zip", EMaker::Convert, false, true},
    {"grey.tif", false, true, "-type Grayscale -depth 8", EMaker::Convert, false, false},
    {"palette.tif", false, false, "-type Palette", EMaker::Convert, false, false},
    {"baseline.jpg", false, false, "-quality 92", EMaker::Convert, true, false},
    {"progressive.JPEG", false, false, "-quality 92 -interlace Plane", EMaker::Convert, true, false},
    {"grey.jpg", false, true, "-type Grayscale -quality 92", EMaker::Convert, true, false},
    {"rgb24.bmp", false, false, "", EMaker::Convert, false, false},
    {"rgb24_pillow.dib", false, false, "", EMaker::Pillow, false, false},
    {"rgba32.bmp", false, false, "", EMaker::PillowRgba, false, false},
};

CPicture GreyPicture(const CPicture& p) {
    CPicture g = p;
    for (size_t i = 0; i < g.rgb.size(); i += 3) g.rgb[i] = g.rgb[i + 2] = g.rgb[i + 1];
    return g;
}

// Alpha of the 32-bit fixture: 1 (the no-data flag), 0, 255 and others.
uint8_t Alpha(int x, int y) { return uint8_t((x + y) % 3 == 0 ? 1 : (x * 60 + y * 90) % 256); }

class ImageReadTest : public CFilesTest, public ::testing::WithParamInterface<CFixture> {
protected:
    // Makes the fixture; the picture the file holds comes back in expected.
    bool Make(const CFixture& f, CPicture& expected) {
        CPicture p = MakePattern(kW, kH, f.wide);
        if (f.grey) p = GreyPicture(p);
        expected = p;
        const std::string out = Path(f.name);
        switch (f.maker) {
        case EMaker::Convert:
            if (!HaveConvert()) return Skip("ImageMagick");
            if (!ConvertPattern(p, f.wide, f.options, out, ImageFileKind(out) == CImageReader::kBmp ? "BMP3:" : ""))
                return false;
            break;
        case EMaker::Tiffcp: {
            if (!HaveConvert() || !HaveTool("tiffcp")) return Skip("ImageMagick or tiffcp");
            std::string flat = Path("flat.tif");
            if (!ConvertPattern(p, f.wide, std::string("-type TrueColor -compress None -depth ") + (f.wide ? "16" : "8"), flat))
                return false;
            if (!RunTool("tiffcp " + std::string(f.options) + " '" + flat + "' '" + out + "'")) return false;
            break;
        }
        case EMaker::Pillow:
        case EMaker::PillowRgba: {
            if (!HavePillow()) return Skip("Pillow");
            bool rgba = f.maker == EMaker::PillowRgba;
            std::vector<uint8_t> raw;
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++) {
                    for (int c = 0; c < 3; c++) raw.push_back(uint8_t(p.At(x, y, c)));
                    if (rgba) raw.push_back(Alpha(x, y));
                }
            WriteBytes(Path("raw"), raw);
            std::string mode = rgba ? "RGBA" : "RGB";
            if (!RunTool("/usr/bin/python3 -c \"from PIL import Image; Image.frombytes('" + mode + "', (" +
                         std::to_string(kW) + "," + std::to_string(kH) + "), open('" + Path("raw") +
                         "','rb').read()).save('" + out + "', format='BMP')\""))
                return false;
            break;
        }
        }
        if (f.lossy) {
            if (!HavePillow()) return Skip("Pillow");
            expected = DecodeWithPillow(out);
        }
        return expected.w == kW;
    }
    bool Skip(const char* what) {
        m_strSkip = std::string(what) + " is not installed";
        return false;
    }
    std::string m_strSkip;
};

// Every reader, every rotation, into a 24-bit image: pixel (x, y) is the
// file's pixel at the rotated position, blue, green, red, with flag 0
// (a 32-bit BMP keeps flag 1 where the file says so).
TEST_P(ImageReadTest, AllRotationsInto24BitImage) {
    const CFixture& f = GetParam();
    CPicture expected;
    bool made = Make(f, expected);
    if (!m_strSkip.empty()) GTEST_SKIP() << m_strSkip;
    ASSERT_TRUE(made) << f.name;
    const int tolerance = f.lossy ? 1 : 0;
    for (int rotation = 0; rotation < 4; rotation++) {
        CImage img;
        ASSERT_TRUE(ReadInto(img, Path(f.name), rotation)) << f.name << " rotation " << rotation;
        ASSERT_EQ(img.m_nWidth, rotation % 2 ? kH : kW);
        ASSERT_EQ(img.m_nHeight, rotation % 2 ? kW : kH);
        EXPECT_FALSE(img.m_bDirty);
        EXPECT_EQ(img.m_bFile16Bit, f.file16);
        EXPECT_EQ(img.m_rcComputed, (CPixelRect{0, img.m_nWidth, 0, img.m_nHeight}));
        EXPECT_EQ(img.m_rcDisplayed, img.m_rcComputed);
        for (int y = 0; y < img.m_nHeight; y++)
            for (int x = 0; x < img.m_nWidth; x++) {
                int fx, fy;
                FilePosition(rotation, x, y, kW, kH, fx, fy);
                const uint8_t* px = DisplayPixel(img, x, y);
                for (int c = 0; c < 3; c++) {
                    int want = expected.At(fx, fy, 2 - c);
                    if (f.wide) want >>= 8;   // through libtiff's 8-bit conversion
                    EXPECT_NEAR(px[c], want, f.wide ? 1 : tolerance)
                        << f.name << " rotation " << rotation << " at " << x << "," << y << " channel " << c;
                }
                const int flag = f.maker == EMaker::PillowRgba && Alpha(fx, fy) == 1 ? 1 : 0;
                EXPECT_EQ(px[3], flag) << f.name << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(m_host.m_messages.empty()) << m_host.m_messages[0].text;
}

// The same files into an image that keeps the 48-bit store: 16-bit RGB
// TIFFs keep their samples unchanged (bit 0 included), everything else is
// the 8-bit value x 256.
TEST_P(ImageReadTest, AllRotationsInto48BitStore) {
    const CFixture& f = GetParam();
    CPicture expected;
    bool made = Make(f, expected);
    if (!m_strSkip.empty()) GTEST_SKIP() << m_strSkip;
    ASSERT_TRUE(made) << f.name;
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    const bool direct = f.wide;   // every 16-bit fixture is RGB, 3 samples
    for (int rotation = 0; rotation < 4; rotation++) {
        CImage img;
        img.SetName("imported");
        img.SetDocument(&doc);
        ASSERT_TRUE(ReadInto(img, Path(f.name), rotation)) << f.name;
        ASSERT_TRUE(img.m_pPixels);
        ASSERT_EQ(img.m_nWidth, rotation % 2 ? kH : kW);
        for (int y = 0; y < img.m_nHeight; y++)
            for (int x = 0; x < img.m_nWidth; x++) {
                int fx, fy;
                FilePosition(rotation, x, y, kW, kH, fx, fy);
                const uint16_t* px = StorePixel(img, x, y);
                for (int c = 0; c < 3; c++) {
                    const int want = expected.At(fx, fy, 2 - c);
                    if (direct) {
                        EXPECT_EQ(px[c], want) << f.name << " at " << x << "," << y;
                    } else {
                        EXPECT_NEAR(px[c] >> 8, want, f.lossy ? 1 : 0) << f.name << " at " << x << "," << y;
                        EXPECT_EQ(px[c] & 0xff, 0);
                    }
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ImageReadTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

class ImageReadEdgeTest : public CFilesTest {};

// A 24-bit BMP 3 pixels wide: 9 data bytes and 3 of padding per row; read
// turned clockwise it is 3 pixels high and the padding is still skipped.
TEST_F(ImageReadEdgeTest, NarrowBmpPaddingWithAndWithoutRotation) {
    WriteBytes(Path("n.bmp"), MakeBmp({.width = 3, .height = 2}));
    for (int rotation : {0, 1}) {
        CImage img;
        ASSERT_TRUE(ReadInto(img, Path("n.bmp"), rotation));
        for (int fr = 0; fr < 2; fr++)         // file row 0 is the picture's bottom row
            for (int fx = 0; fx < 3; fx++) {
                const int fy = 1 - fr;
                const int x = rotation ? 1 - fy : fx, y = rotation ? fx : fy;
                const uint8_t* px = DisplayPixel(img, x, y);
                for (int c = 0; c < 3; c++) EXPECT_EQ(px[c], BmpByte(fr, fx * 3 + c)) << fx << "," << fy;
                EXPECT_EQ(px[3], 0);
            }
    }
}

TEST_F(ImageReadEdgeTest, TopDownBmpIsReadTopDown) {
    WriteBytes(Path("t.bmp"), MakeBmp({.width = 2, .height = -2, .bits = 32}));
    CImage img;
    ASSERT_TRUE(ReadInto(img, Path("t.bmp")));
    // File row 0 is the top row; the fourth byte is data (not 1), so flag 0.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            for (int c = 0; c < 3; c++) EXPECT_EQ(DisplayPixel(img, x, y)[c], BmpByte(y, x * 4 + c));
    EXPECT_EQ(DisplayPixel(img, 0, 0)[3], 0);
}

TEST_F(ImageReadEdgeTest, ProgressTitleAndTiming) {
    WriteBytes(Path("progress.bmp"), MakeBmp({}));
    CImage img;
    const int depth = g_timing.m_nDepth[CTimingRecord::kRead];
    ASSERT_TRUE(ReadInto(img, Path("progress.bmp")));
    ASSERT_FALSE(m_host.m_titles.empty());
    EXPECT_EQ(m_host.m_titles[0], "Reading progress.bmp");
    EXPECT_EQ(g_timing.m_nDepth[CTimingRecord::kRead], depth);
}

// A cancel request stops reading before the first row: the image stays
// dirty with nothing computed, for every reader.
TEST_F(ImageReadEdgeTest, CancelLeavesImageDirty) {
    WriteBytes(Path("c.bmp"), MakeBmp({}));
    std::vector<std::string> files = {"c.bmp"};
    if (HaveConvert()) {
        CPicture p = MakePattern(kW, kH, false), p16 = MakePattern(kW, kH, true);
        ASSERT_TRUE(ConvertPattern(p, false, "-quality 90", Path("c.jpg")));
        ASSERT_TRUE(ConvertPattern(p16, true, "-type TrueColor -depth 16", Path("c.tiff")));
        files.push_back("c.jpg");
        files.push_back("c.tiff");
    }
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    for (bool wide : {false, true})
        for (const std::string& name : files) {
            CImage img;
            if (wide) img.SetDocument(&doc);
            CVistaloomApp::Get()->m_nAbortRequest = 2;
            EXPECT_FALSE(ReadInto(img, Path(name))) << name;
            CVistaloomApp::Get()->m_nAbortRequest = 0;
            EXPECT_TRUE(img.m_bDirty) << name;
            EXPECT_TRUE(img.m_rcComputed.IsEmpty()) << name;
            EXPECT_TRUE(img.m_rcDisplayed.IsEmpty()) << name;
        }
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(ImageReadEdgeTest, TruncatedBmpKeepsReadRowsAndSaysSo) {
    WriteBytes(Path("cut.bmp"), MakeBmp({.width = 2, .height = 3, .rowsPresent = 1}));
    CImage img;
    EXPECT_TRUE(ReadInto(img, Path("cut.bmp")));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text, Path("cut.bmp") + " ends early: 1 of 3 rows could be read.");
    // The bottom row came from the file; the two above stand in light grey.
    EXPECT_EQ(DisplayPixel(img, 1, 2)[0], BmpByte(0, 3));
    EXPECT_EQ(DisplayPixel(img, 0, 0)[0], img.LightGrey());
    EXPECT_TRUE(img.m_bIncomplete);
    // Pixel data that starts beyond the end of the file: nothing to read.
    m_host.m_messages.clear();
    WriteBytes(Path("off.bmp"), MakeBmp({.width = 2, .height = 3, .rowsPresent = 0, .offBits = 54}));
    std::vector<uint8_t> b = ReadBytes(Path("off.bmp"));
    Put32(b, 10, 1u << 30);
    WriteBytes(Path("off.bmp"), b);
    CImage img2;
    EXPECT_TRUE(ReadInto(img2, Path("off.bmp")));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_NE(m_host.m_messages[0].text.find("0 of 3 rows"), std::string::npos);
}

TEST_F(ImageReadEdgeTest, JpegCutInHalfIsReportedAndKeepsWhatDecoded) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    CPicture p = MakePattern(64, 64, false);
    ASSERT_TRUE(ConvertPattern(p, false, "-quality 90", Path("full.jpg")));
    std::vector<uint8_t> b = ReadBytes(Path("full.jpg"));
    b.resize(b.size() / 2);
    WriteBytes(Path("half.jpg"), b);
    CImage img;
    EXPECT_TRUE(ReadInto(img, Path("half.jpg")));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text, Path("half.jpg") + ": Premature end of JPEG file");
    EXPECT_EQ(img.m_nWidth, 64);
}

// Encodes w x h pixels of `components` bytes each, given in colour space
// `in`, as a JPEG stored in colour space `stored` (libjpeg's own encoder).
bool EncodeJpeg(const std::string& path, int w, int h, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored,
                const std::vector<uint8_t>& pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = in;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, stored);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; y++) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(y) * w * components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// CMYK JPEGs of print workflows, plain and YCCK-coded, with the inverted
// inks of an Adobe marker: the pixels are ImageMagick's conversion of the
// same file to RGB (to within rounding), unrotated and turned.
TEST_F(ImageReadEdgeTest, CmykAndYcckJpegsMatchImageMagicksConversion) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    const int w = 21, h = 13;
    ASSERT_TRUE(ConvertPattern(MakePattern(w, h, false), false, "-colorspace CMYK -quality 92", Path("cmyk.jpg")));
    std::vector<uint8_t> inks;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) inks.push_back(uint8_t(255 - (c < 3 ? Pattern8(x, y, c) : (x * 9 + y * 5) % 200)));
    ASSERT_TRUE(EncodeJpeg(Path("ycck.jpg"), w, h, 4, JCS_CMYK, JCS_YCCK, inks));
    for (const char* name : {"cmyk.jpg", "ycck.jpg"}) {
        const std::string raw = Path("im.rgb");
        ASSERT_TRUE(RunTool(ConvertTool() + " '" + Path(name) + "' -colorspace sRGB -depth 8 rgb:'" + raw + "'")) << name;
        const std::vector<uint8_t> want = ReadBytes(raw);
        ASSERT_EQ(want.size(), size_t(w) * h * 3) << name;
        for (int rotation : {0, 1}) {
            CImage img;
            ASSERT_TRUE(ReadInto(img, Path(name), rotation)) << name;
            for (int y = 0; y < img.m_nHeight; y++)
                for (int x = 0; x < img.m_nWidth; x++) {
                    int fx, fy;
                    FilePosition(rotation, x, y, w, h, fx, fy);
                    for (int c = 0; c < 3; c++)
                        ASSERT_NEAR(DisplayPixel(img, x, y)[2 - c], want[(size_t(fy) * w + fx) * 3 + c], 1)
                            << name << " rotation " << rotation << " at " << x << "," << y << " channel " << c;
                }
        }
    }
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(ImageReadEdgeTest, JpegTheLibraryRejectsLeavesNoPixels) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    CPicture p = MakePattern(8, 8, false);
    // Two components of no known colour space: nothing converts them to RGB.
    ASSERT_TRUE(EncodeJpeg(Path("two.jpg"), 8, 8, 2, JCS_UNKNOWN, JCS_UNKNOWN, std::vector<uint8_t>(128, 77)));
    CImage img;
    EXPECT_FALSE(ReadInto(img, Path("two.jpg")));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text.rfind(Path("two.jpg") + ": ", 0), 0u) << m_host.m_messages[0].text;
    EXPECT_EQ(m_host.m_messages[0].title, "Alert");
    EXPECT_TRUE(img.m_bDirty);
    EXPECT_EQ(img.m_pDisplay, nullptr);
    EXPECT_EQ(img.m_pPixels, nullptr);
    // The image is read again at each use: the same failure is not shown again...
    EXPECT_FALSE(ReadInto(img, Path("two.jpg")));
    EXPECT_EQ(m_host.m_messages.size(), 1u);
    // ...until the file has been read successfully or has changed.
    const std::vector<uint8_t> damaged = ReadBytes(Path("two.jpg"));
    ASSERT_TRUE(ConvertPattern(p, false, "-quality 90", Path("two.jpg")));
    EXPECT_TRUE(ReadInto(img, Path("two.jpg")));
    WriteBytes(Path("two.jpg"), damaged);
    EXPECT_FALSE(ReadInto(img, Path("two.jpg")));
    EXPECT_EQ(m_host.m_messages.size(), 2u);
}

// Unrotated JPEG rows are decoded in the display's own order; every
// subsampling and the grey case give exactly the library's RGB decoding,
// rotated or not, with flag 0, and a 48-bit store holds those values x 256.
TEST_F(ImageReadEdgeTest, JpegPixelsAreTheLibrarysRgbDecoding) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    const int w = 37, h = 23;   // partial blocks at both edges
    const char* options[] = {"-quality 90 -sampling-factor 4:2:0", "-quality 95 -sampling-factor 4:4:4",
                             "-sampling-factor 4:2:2 -interlace Plane", "-type Grayscale"};
    for (const char* o : options) {
        ASSERT_TRUE(ConvertPattern(MakePattern(w, h, false), false, o, Path("s.jpg"))) << o;
        CJpegDecoder jpeg;
        ASSERT_EQ(jpeg.Open(Path("s.jpg")), CJpegDecoder::kOpened);
        ASSERT_TRUE(jpeg.Start());
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int y = 0; y < h; y++) ASSERT_TRUE(jpeg.ReadRow(rgb.data() + size_t(y) * w * 3));
        jpeg.Close();
        for (int rotation : {0, 1}) {
            CImage img;
            ASSERT_TRUE(ReadInto(img, Path("s.jpg"), rotation)) << o;
            for (int y = 0; y < img.m_nHeight; y++)
                for (int x = 0; x < img.m_nWidth; x++) {
                    int fx, fy;
                    FilePosition(rotation, x, y, w, h, fx, fy);
                    const uint8_t* px = DisplayPixel(img, x, y);
                    const uint8_t* want = &rgb[(size_t(fy) * w + fx) * 3];
                    ASSERT_EQ(std::vector<int>({px[0], px[1], px[2], px[3]}),
                              std::vector<int>({want[2], want[1], want[0], 0}))
                        << o << " rotation " << rotation << " at " << x << "," << y;
                }
            CImage wide;
            wide.SetDocument(&doc);
            ASSERT_TRUE(ReadInto(wide, Path("s.jpg"), rotation)) << o;
            ASSERT_TRUE(wide.m_pPixels);
            for (int y = 0; y < wide.m_nHeight; y++)
                for (int x = 0; x < wide.m_nWidth; x++)
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(StorePixel(wide, x, y)[c], DisplayPixel(img, x, y)[c] << 8)
                            << o << " rotation " << rotation << " at " << x << "," << y;
        }
    }
    EXPECT_TRUE(m_host.m_messages.empty());
}

// Cancels when the bar moves for the second time (row 100 of a read).
class CCancellingHost : public CScriptedHost {
public:
    void ProgressSetPos(int pos) override {
        CScriptedHost::ProgressSetPos(pos);
        if (pos > 0 && ++m_nSteps == 2) CVistaloomApp::Get()->m_nAbortRequest = 2;
    }
    int m_nSteps = 0;
};

// A read cancelled part-way leaves the rows it read and the background
// everywhere else (the stores are not filled in advance), and an all
// background 48-bit store; the image stays dirty.
TEST_F(ImageReadEdgeTest, CancelPartWayLeavesBackgroundWhereNothingWasRead) {
    const int w = 6, h = 250;
    struct Case {
        std::string name;
        int readRows;   // rows read before the cancel, in file order
    };
    std::vector<Case> cases = {{"c24.bmp", 101}, {"c32.bmp", 120}};   // the latter in blocks of 20 rows
    WriteBytes(Path("c24.bmp"), MakeBmp({.width = w, .height = h}));
    WriteBytes(Path("c32.bmp"), MakeBmp({.width = w, .height = h, .bits = 32}));
    if (HaveConvert()) {
        ASSERT_TRUE(ConvertPattern(MakePattern(w, h, false), false, "-quality 90", Path("c.jpg")));
        cases.push_back({"c.jpg", 101});
    }
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    for (bool wide : {false, true})
        for (const Case& c : cases) {
            const bool topDown = c.name == "c.jpg";
            CImage full;
            ASSERT_TRUE(ReadInto(full, Path(c.name)));
            CCancellingHost host;
            CHost::Set(&host);
            CImage img;
            if (wide) img.SetDocument(&doc);
            EXPECT_FALSE(ReadInto(img, Path(c.name))) << c.name;
            CVistaloomApp::Get()->m_nAbortRequest = 0;
            CHost::Set(&m_host);
            EXPECT_TRUE(img.m_bDirty);
            ASSERT_EQ(img.m_nHeight, h);
            const uint8_t fill = uint8_t(img.Background() & 0xff);
            for (int y = 0; y < h; y++) {
                const bool read = topDown ? y < c.readRows : y >= h - c.readRows;
                for (int x = 0; x < w; x++)
                    for (int k = 0; k < 4; k++)
                        ASSERT_EQ(DisplayPixel(img, x, y)[k], read ? DisplayPixel(full, x, y)[k] : fill)
                            << c.name << (wide ? " wide" : "") << " at " << x << "," << y;
            }
            if (wide) {
                ASSERT_TRUE(img.m_pPixels);
                for (size_t i = 0; i < img.m_pPixels->m_nSamples; i++)
                    ASSERT_EQ(img.m_pPixels->m_pData[i], uint16_t(fill * 0x101)) << c.name;
            }
        }
    EXPECT_TRUE(m_host.m_messages.empty());
}

// The swap files' layout (32-bit, bottom-up), read unrotated: colours as
// stored, flag 1 exactly where the fourth byte is 1, at every position of
// rows wide enough for the widest vector steps and their remainders.
TEST_F(ImageReadEdgeTest, SwapLayoutBmpFlags) {
    const int w = 37, h = 3;
    std::vector<uint8_t> b = MakeBmp({.width = w, .height = h, .bits = 32});
    auto fourth = [](int p) { return uint8_t(p % 5 == 0 ? 1 : p % 7 == 0 ? 0 : p * 7 + 2); };
    for (int p = 0; p < w * h; p++) {
        for (int c = 0; c < 3; c++) b[54 + p * 4 + c] = uint8_t(p * 3 + c);
        b[54 + p * 4 + 3] = fourth(p);
    }
    WriteBytes(Path("swap.bmp"), b);
    CImage img;
    ASSERT_TRUE(ReadInto(img, Path("swap.bmp")));
    for (int p = 0; p < w * h; p++) {
        const uint8_t* px = img.m_pDisplay + size_t(p) * 4;   // file and store are both bottom-up
        ASSERT_EQ(std::vector<int>({px[0], px[1], px[2], px[3]}),
                  std::vector<int>({uint8_t(p * 3), uint8_t(p * 3 + 1), uint8_t(p * 3 + 2), fourth(p) == 1}))
            << "pixel " << p;
    }
}

// 16-bit RGB TIFFs go straight into the 48-bit store; cancelled part-way
// (row 100 of the first plane), only the samples read are kept.
TEST_F(ImageReadEdgeTest, CancelledTiff16KeepsOnlyTheSamplesRead) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    const int w = 6, h = 250, read = 101;
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    for (bool planar : {false, true}) {
        const std::string name = planar ? "p16.tif" : "c16.tif";
        ASSERT_TRUE(ConvertPattern(MakePattern(w, h, true), true,
                                   std::string("-type TrueColor -depth 16 -compress None") + (planar ? " -interlace Plane" : ""),
                                   Path(name)));
        CImage full;
        full.SetDocument(&doc);
        ASSERT_TRUE(ReadInto(full, Path(name)));
        CCancellingHost host;
        CHost::Set(&host);
        CImage img;
        img.SetDocument(&doc);
        EXPECT_FALSE(ReadInto(img, Path(name)));
        CVistaloomApp::Get()->m_nAbortRequest = 0;
        CHost::Set(&m_host);
        EXPECT_TRUE(img.m_bDirty);
        ASSERT_TRUE(img.m_pPixels);
        const uint16_t fill = uint16_t((img.Background() & 0xff) * 0x101);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++) {
                    const bool kept = y < read && (!planar || c == 2);   // the first plane is red
                    ASSERT_EQ(StorePixel(img, x, y)[c], kept ? StorePixel(full, x, y)[c] : fill)
                        << name << " at " << x << "," << y << " sample " << c;
                }
    }
    EXPECT_TRUE(m_host.m_messages.empty());
}

// A 32-bit bottom-up BMP (the swap files' layout) that ends inside its
// second row: one row kept, the rest background, the count reported.
TEST_F(ImageReadEdgeTest, TruncatedSwapLayoutBmpKeepsWholeRowsOnly) {
    std::vector<uint8_t> b = MakeBmp({.width = 2, .height = 3, .bits = 32, .rowsPresent = 1});
    for (int k = 0; k < 5; k++) b.push_back(uint8_t(1 + k));
    WriteBytes(Path("cut32.bmp"), b);
    CImage img;
    EXPECT_TRUE(ReadInto(img, Path("cut32.bmp")));
    ASSERT_EQ(m_host.m_messages.size(), 1u);
    EXPECT_EQ(m_host.m_messages[0].text, Path("cut32.bmp") + " ends early: 1 of 3 rows could be read.");
    EXPECT_EQ(DisplayPixel(img, 1, 2)[0], BmpByte(0, 4));
    EXPECT_EQ(DisplayPixel(img, 1, 2)[3], 0);   // the file's 4th byte is no flag of 1
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            for (int k = 0; k < 4; k++) EXPECT_EQ(DisplayPixel(img, x, y)[k], img.LightGrey()) << x << "," << y;
    EXPECT_TRUE(img.m_bIncomplete);
}

// A JPEG or TIFF cut short keeps the rows decoded before the damage (whole
// strips or rows of tiles for TIFF), light grey below, and says it is
// incomplete; into either store, unrotated and turned.
TEST_F(ImageReadEdgeTest, TruncatedJpegAndTiffKeepTheRowsBeforeTheDamage) {
    const int w = 40, h = 96;
    struct Case { const char* name; bool wide; int block; double keep; };
    std::vector<Case> cases = {{"strips.tif", false, 8, 0.5}, {"strips16.tif", true, 8, 0.5}};
    WriteBytes(Path("strips.tif"), MakeTiff({.width = w, .height = h, .rowsPerStrip = 8}));
    WriteBytes(Path("strips16.tif"), MakeTiff({.width = w, .height = h, .bits = 16, .rowsPerStrip = 8}));
    if (HaveConvert()) {
        const CPicture p = MakePattern(w, h, false);
        ASSERT_TRUE(ConvertPattern(p, false, "-quality 90 -sampling-factor 4:2:0", Path("cut.jpg")));
        ASSERT_TRUE(ConvertPattern(p, false, "-compress LZW -define tiff:rows-per-strip=16", Path("lzw.tif")));
        ASSERT_TRUE(ConvertPattern(p, false, "-compress Zip -define tiff:tile-geometry=16x16", Path("tiles.tif")));
        cases.push_back({"cut.jpg", false, 1, 0.6});
        cases.push_back({"lzw.tif", false, 16, 0.6});
        cases.push_back({"tiles.tif", false, 16, 0.6});
    }
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    for (const Case& c : cases)
        for (int rotation : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + " rotation " + std::to_string(rotation));
            CImage full;
            if (c.wide) full.SetDocument(&doc);
            ASSERT_TRUE(ReadInto(full, Path(c.name), rotation));
            EXPECT_FALSE(full.m_bIncomplete);
            // Cut short; a TIFF whose directory follows its data (as other
            // programs write them) has its data overwritten from there instead.
            std::vector<uint8_t> bytes = ReadBytes(Path(c.name));
            const size_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | size_t(bytes[7]) << 24;
            if (bytes[0] == 'I' && ifd > 8 && ifd < bytes.size())
                std::fill(bytes.begin() + 8 + long((ifd - 8) * c.keep), bytes.begin() + long(ifd), 0xff);
            else
                bytes.resize(size_t(bytes.size() * c.keep));
            const std::string cut = "short_" + std::string(c.name);
            WriteBytes(Path(cut), bytes);
            m_host.m_messages.clear();
            CImage img;
            if (c.wide) img.SetDocument(&doc);
            ASSERT_TRUE(ReadInto(img, Path(cut), rotation));
            EXPECT_TRUE(img.m_bIncomplete);
            EXPECT_FALSE(m_host.m_messages.empty());
            // File rows (columns of the turned image) up to the damage are the
            // full file's, the rest light grey.
            int kept = -1;
            for (int fy = 0; fy < h; fy++) {
                bool same = true, grey = true;
                for (int fx = 0; fx < w; fx++) {
                    const int x = rotation ? h - 1 - fy : fx, y = rotation ? fx : fy;
                    for (int k = 0; k < 3; k++) {
                        const int got = c.wide ? StorePixel(img, x, y)[k] : DisplayPixel(img, x, y)[k];
                        const int want = c.wide ? StorePixel(full, x, y)[k] : DisplayPixel(full, x, y)[k];
                        same = same && got == want;
                        grey = grey && (c.wide ? got >> 8 : got) == img.LightGrey();
                    }
                }
                if (kept < 0 && !same) kept = fy;
                if (kept >= 0) {
                    ASSERT_TRUE(grey) << "row " << fy << " after the damage at " << kept;
                }
            }
            EXPECT_GT(kept, h / 4);
            EXPECT_EQ(kept % c.block, 0) << kept;
        }
}

// Rewrites the first strip offset of a little-endian TIFF in place.
bool SetStripOffset(const std::string& path, uint32_t offset) {
    std::vector<uint8_t> b = ReadBytes(path);
    auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--) v = v << 8 | b.at(at + i);
        return v;
    };
    if (b.size() < 8 || b[0] != 'I') return false;
    const size_t ifd = get(4, 4), entries = get(ifd, 2);
    for (size_t e = 0; e < entries; e++) {
        const size_t at = ifd + 2 + e * 12;
        if (get(at, 2) != 273) continue;
        size_t value = at + 8;
        if (get(at + 4, 4) > 1) value = get(value, 4);   // several strips: the offsets are elsewhere
        if (get(at + 2, 2) == 3) b.at(value) = uint8_t(offset), b.at(value + 1) = uint8_t(offset >> 8);
        else Put32(b, value, offset);
        WriteBytes(path, b);
        return true;
    }
    return false;
}

// Renumbers the last tag of the first directory: libtiff only warns about a tag it does not know.
bool RenumberLastTag(const std::string& path, uint16_t tag) {
    std::vector<uint8_t> b = ReadBytes(path);
    if (b.size() < 8 || b[0] != 'I') return false;
    const size_t ifd = b[4] | b[5] << 8 | b[6] << 16 | size_t(b[7]) << 24;
    const size_t entries = b.at(ifd) | b.at(ifd + 1) << 8;
    const size_t at = ifd + 2 + (entries - 1) * 12;
    b.at(at) = uint8_t(tag), b.at(at + 1) = uint8_t(tag >> 8);
    WriteBytes(path, b);
    return true;
}

TEST_F(ImageReadEdgeTest, TiffWarningsAreSilent) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    CPicture p = MakePattern(kW, kH, false);
    ASSERT_TRUE(ConvertPattern(p, false, "-type TrueColor -depth 8", Path("odd.tif")));
    ASSERT_TRUE(RenumberLastTag(Path("odd.tif"), 65000));
    CImage img;
    EXPECT_TRUE(ReadInto(img, Path("odd.tif")));
    EXPECT_EQ(DisplayPixel(img, 1, 2)[2], Pattern8(1, 2, 0));
    EXPECT_TRUE(m_host.m_messages.empty()) << m_host.m_messages[0].title << ": " << m_host.m_messages[0].text;
}

// A strip offset pointing past the end of the file: libtiff's error is shown
// once (not once per strip), titled with its module, and nothing crashes.
TEST_F(ImageReadEdgeTest, TiffWithWrongStripOffset) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    CPanoramaDoc doc;
    doc.m_bUse45BitPixels = true;
    for (bool wide : {false, true}) {
        m_host.m_messages.clear();
        CPicture p = MakePattern(kW, kH, wide);
        std::string name = wide ? "bad16.tif" : "bad8.tif";
        ASSERT_TRUE(ConvertPattern(p, wide, std::string("-type TrueColor -compress None -depth ") + (wide ? "16" : "8"),
                                   Path(name)));
        ASSERT_TRUE(SetStripOffset(Path(name), 99999999));
        CImage img;
        if (wide) img.SetDocument(&doc);
        EXPECT_FALSE(ReadInto(img, Path(name))) << name;
        ASSERT_EQ(m_host.m_messages.size(), 1u) << name;
        const auto& m = m_host.m_messages[0];
        EXPECT_GT(m.title.size(), 6u);
        EXPECT_EQ(m.title.substr(m.title.size() - 6), " Error");
        EXPECT_EQ(m.icon, EMessageIcon::Error);
        EXPECT_TRUE(img.m_bDirty);
        EXPECT_FALSE(ReadInto(img, Path(name)));
        EXPECT_EQ(m_host.m_messages.size(), 1u) << "shown again at the next use";
    }
}

}  // namespace
}  // namespace files_test
