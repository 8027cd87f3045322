// Colour profiles and EXIF of photographs: read from files made by other
// programs, carried into the files written from them (read back by Pillow
// and exiftool), and damaged or hostile blocks that must change nothing.
#include "MetadataFixtures.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "image/CColorProfile.h"
#include "image/CExifData.h"
#include "image/CImageMetadata.h"

namespace files_test {
namespace {

class ImageMetadataTest : public CFilesTest {
protected:
    // An imported photograph of path, its metadata read from the file.
    std::unique_ptr<CImage> Photograph(const std::string& path) {
        // Gives null when the file cannot be attached, so callers assert the result before using
        // it.
        auto img = std::make_unique<CImage>();
        img->SetName("imported");
        if (!img->AttachFile(path.c_str())) return nullptr;
        return img;
    }
    std::string PillowIcc(const std::string& path) {
        // Hashed inside Python so that binary data need not pass through the captured text. A file
        // without a profile gives the hash of zero bytes, not an error.
        return Capture("/usr/bin/python3 -c \"import hashlib; from PIL import Image; im=Image.open('" + path +
                       "'); print(hashlib.md5(im.info.get('icc_profile') or b'').hexdigest())\"");
    }
};

// A profile of n bytes that is not a constant (chunk order matters).
std::vector<uint8_t> Profile(size_t n) {
    std::vector<uint8_t> b(n);
    // i * 7 alone repeats every 256 bytes; the i / 251 term shifts each repeat. Byte 0 is 0 but
    // byte 256 is 1792 + 1 = 1793, stored as 1, so swapped or misplaced chunks change the result.
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

TEST_F(ImageMetadataTest, ProfilesOfEverySizeSurviveOurJpegAndTiffWriters) {
    ASSERT_TRUE(WritePlainJpeg(Path("photo.jpg")));
    const size_t chunk = CColorProfile::kChunkBytes;
    // The sizes sit around the chunk limit: a single byte, a full chunk, one byte too many for it,
    // and two full chunks with 7 bytes left for a third.
    for (size_t n : {size_t(1), size_t(588), chunk, chunk + 1, 2 * chunk + 7}) {
        auto img = Photograph(Path("photo.jpg"));
        ASSERT_TRUE(img);
        CImageMetadata m;
        m.m_profile = CColorProfile(Profile(n));
        // The profile is set on the image directly, so the writers are tested without a source
        // file that already holds one.
        img->m_pPhotoMetadata = std::make_shared<const CImageMetadata>(m);
        for (const char* name : {"out.jpg", "out.tif"}) {
            ASSERT_TRUE(img->WriteFile(Path(name).c_str())) << name;
            EXPECT_EQ(CColorProfile::ReadFile(Path(name)).Bytes(), m.m_profile.Bytes()) << name << " " << n;
            EXPECT_EQ(CExifData::ReadFile(Path(name)).Text("Exif.Image.Software"), CImageMetadata::Software()) << name;
        }
        // One byte over the limit is the smallest profile that needs a second chunk, so an outside
        // reader has to join two.
        if (HavePillow() && n == chunk + 1) {
            WriteBytes(Path("p.icc"), Profile(n));
            // cut keeps the 32 hex digits and drops the file name. The line end stays, as it does
            // after Python's print, so the two strings compare equal.
            const std::string want = Capture("md5sum '" + Path("p.icc") + "' | cut -c1-32");
            EXPECT_EQ(PillowIcc(Path("out.jpg")), want);
            EXPECT_EQ(PillowIcc(Path("out.tif")), want);
        }
    }
    // A BMP cannot hold any of it; the TIFF's pixels, after the EXIF went in, are still the BMP's.
    auto img = Photograph(Path("photo.jpg"));
    // Written from the same photograph as the out.tif left by the last pass of the loop, which the
    // checks below compare it with.
    ASSERT_TRUE(img->WriteFile(Path("out.bmp").c_str()));
    EXPECT_TRUE(CExifData::ReadFile(Path("out.tif")).Has("Exif.Image.Software"));
    if (HaveConvert()) {
        // Both files are decoded to bare RGB samples before hashing, so differences in headers and
        // metadata do not count.
        EXPECT_EQ(Capture(ConvertTool() + " '" + Path("out.tif") + "' rgb:- | md5sum"),
                  Capture(ConvertTool() + " '" + Path("out.bmp") + "' -alpha off rgb:- | md5sum"));
    }
}

// Saved APP2 markers as the library hands them over.
struct CMarkers {
    // Owns the marker bytes. The nodes in m_list only point into them, so this object must outlive
    // the list, and Head has to be called again after another Chunk.
    std::vector<std::vector<uint8_t>> m_data;
    std::vector<jpeg_marker_struct> m_list;
    void Chunk(int seq, int count, const std::string& payload, const char* sig = "ICC_PROFILE") {
        // The + 1 takes in the signature's closing zero byte. With "ICC_PROFILE" the payload
        // therefore starts after 12 + 2 = 14 bytes: signature, sequence number, count.
        std::vector<uint8_t> d(sig, sig + std::strlen(sig) + 1);
        d.push_back(uint8_t(seq)), d.push_back(uint8_t(count));
        d.insert(d.end(), payload.begin(), payload.end());
        m_data.push_back(d);
    }
    const jpeg_marker_struct* Head() {
        // Sized in full before any address is taken; growing the vector while linking would leave
        // next pointers to freed nodes.
        m_list.assign(m_data.size(), jpeg_marker_struct{});
        for (size_t i = 0; i < m_data.size(); i++) {
            m_list[i].marker = JPEG_APP0 + 2;
            m_list[i].data = m_data[i].data();
            m_list[i].data_length = unsigned(m_data[i].size());
            m_list[i].next = i + 1 < m_data.size() ? &m_list[i + 1] : nullptr;
        }
        // No chunks gives a null head, which is how an empty marker list looks.
        return m_list.empty() ? nullptr : &m_list[0];
    }
};

TEST_F(ImageMetadataTest, ChunksAreJoinedInSequenceOrderAndBrokenSetsGiveNoProfile) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> chunks;   // sequence number, count
        std::string expected;                      // "" = no profile
    };
    const Case cases[] = {
        {"in order", {{1, 3}, {2, 3}, {3, 3}}, "abc"},
        {"out of order", {{3, 3}, {1, 3}, {2, 3}}, "abc"},
        {"one missing", {{1, 3}, {3, 3}}, ""},
        {"one twice", {{1, 2}, {1, 2}, {2, 2}}, ""},
        {"counts disagree", {{1, 2}, {2, 3}}, ""},
        {"sequence 0", {{0, 1}}, ""},
        {"sequence past the count", {{2, 1}}, ""},
        {"count 0", {{1, 0}}, ""},
    };
    for (const Case& c : cases) {
        CMarkers m;
        // Chunk s holds the s-th letter.
        for (auto [seq, count] : c.chunks) m.Chunk(seq, count, std::string(1, char('a' + seq - 1)));
        const std::vector<uint8_t> got = CColorProfile::FromJpegMarkers(m.Head()).Bytes();
        EXPECT_EQ(std::string(got.begin(), got.end()), c.expected) << c.what;
    }
    // Other APP2 markers are not chunks of the profile.
    CMarkers other;
    // It claims sequence 1 of 1 just like the real chunk after it. If its signature were ignored,
    // the pair would count as a duplicate and give no profile.
    other.Chunk(1, 1, "x", "MPF");
    other.Chunk(1, 1, "p");
    EXPECT_EQ(CColorProfile::FromJpegMarkers(other.Head()).Bytes(), (std::vector<uint8_t>{'p'}));
}

TEST_F(ImageMetadataTest, ProfilesEmbeddedByOtherProgramsAreReadAsTheyStand) {
    if (!HaveConvert() || !HaveImageCms()) GTEST_SKIP() << "ImageMagick or Pillow's ImageCms is not installed";
    // Has to come first: the commands below read sRGB.icc from the test's folder.
    const std::vector<uint8_t> icc = MakeIccProfile(m_dir.string(), "sRGB");
    ASSERT_FALSE(icc.empty());
    const CPicture p = MakePattern(6, 4, false);
    const std::string profile = "-profile '" + Path("sRGB.icc") + "'";
    ASSERT_TRUE(ConvertPattern(p, false, profile, Path("im.jpg")));
    ASSERT_TRUE(ConvertPattern(p, false, profile, Path("im.tif")));
    // A second, independent writer, so that the reader is not tied to the way ImageMagick embeds a
    // profile.
    ASSERT_TRUE(RunTool("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (5, 3)).save('" + Path("pil.jpg") +
                        "', icc_profile=open('" + Path("sRGB.icc") + "','rb').read())\""));
    for (const char* name : {"im.jpg", "im.tif", "pil.jpg"}) {
        EXPECT_EQ(CColorProfile::ReadFile(Path(name)).Bytes(), icc) << name;
        auto img = Photograph(Path(name));
        ASSERT_TRUE(img) << name;
        // The same bytes must also arrive by way of the attached photograph, not only by a direct
        // read of the file.
        EXPECT_EQ(CImageMetadata::OfPhotograph(img.get()).m_profile.Bytes(), icc) << name;
    }
    ASSERT_TRUE(ConvertPattern(p, false, "", Path("none.jpg")));
    EXPECT_TRUE(CColorProfile::ReadFile(Path("none.jpg")).IsEmpty());
}

TEST_F(ImageMetadataTest, CameraLensAndDateFieldsAreCarriedButNotThePhotographsOwn) {
    if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
    ASSERT_TRUE(WritePlainJpeg(Path("photo.jpg"), 16, 12));
    ASSERT_TRUE(WritePlainJpeg(Path("thumb.jpg"), 4, 3));
    // The size, orientation, focal plane and thumbnail fields describe the original photograph and
    // would be wrong for a newly written file. 4000 x 3000 also contradicts the real 16 x 12
    // pixels, so a carried size would show.
    ASSERT_TRUE(Exiftool("-Make=Acme -Model='Cam 1' -LensModel='Zoom 24-70' -FNumber=8 -ExposureTime=0.004 "
                         "-DateTimeOriginal='2026:07:01 10:00:00' -Artist=Ann -Orientation=6 -ExifImageWidth=4000 "
                         "-ExifImageHeight=3000 -FocalPlaneXResolution=1000 -FocalPlaneResolutionUnit=3 "
                         "-GPSLatitude=45.5 -GPSLatitudeRef=N '-ThumbnailImage<=" + Path("thumb.jpg") + "'",
                         "'" + Path("photo.jpg") + "'"));
    // Proves that the tag went in; otherwise its absence from the written files below would prove
    // nothing.
    ASSERT_EQ(ExiftoolTag(Path("photo.jpg"), "Orientation"), "6");
    auto img = Photograph(Path("photo.jpg"));
    ASSERT_TRUE(img);
    for (const char* name : {"out.jpg", "out.tif"}) {
        const std::string out = Path(name);
        ASSERT_TRUE(img->WriteFile(out.c_str())) << name;
        // An empty value means that the tag must be missing from the written file.
        const struct { const char* tag; std::string value; } expected[] = {
            {"Make", "Acme"}, {"Model", "Cam 1"}, {"LensModel", "Zoom 24-70"}, {"FNumber", "8"},
            {"DateTimeOriginal", "2026:07:01 10:00:00"}, {"Artist", "Ann"}, {"GPSLatitude", "45.5"},
            {"Software", CImageMetadata::Software()}, {"Orientation", ""}, {"ExifImageWidth", ""},
            {"FocalPlaneXResolution", ""}, {"ThumbnailImage", ""},
        };
        for (const auto& e : expected) EXPECT_EQ(ExiftoolTag(out, e.tag), e.value) << name << " " << e.tag;
        // The file is still the same picture for other readers.
        if (HaveConvert()) {
            EXPECT_EQ(Capture("identify -format %wx%h '" + out + "'"), "16x12") << name;
        }
    }
    // Swap files carry nothing; files saved with a project do (they are renamed afterwards).
    for (auto [path, carried] : {std::pair{"a_stitched_1$.tiff$", false}, {"a_stitched_1$.bmp$", false},
                                 {"a_stitched_1.tiff$", true}, {"a.jpg", true}})
        EXPECT_EQ(CImageMetadata::IsCarriedBy(path), carried) << path;
}

// A TIFF takes each field in the one form libtiff has for its tag: values in
// another type are converted, and a field whose values that form cannot hold
// is left out without failing the file or troubling the user.
TEST_F(ImageMetadataTest, TiffFieldsInOtherFormsAreConvertedOrLeftOut) {
    if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
    // Offsets count from the start of the block. An IFD takes 2 bytes for its entry count, 12 per
    // entry and 4 for the next offset, so after the 8-byte header the first ends at 8 + 2 + 2 * 12
    // + 4 = 38.
    CExifBlock b;
    b.U16(2), b.Entry(0x0110, 2, 4, 0x006d6143), b.Entry(0x8769, 4, 1, 38), b.U32(0);   // Model "Cam", EXIF IFD at 38
    // This IFD ends at 38 + 2 + 8 * 12 + 4 = 140, where the first value too big for its entry
    // goes. Adding or removing an entry moves all the offsets below by 12.
    b.U16(8);
    b.Entry(0x829a, 10, 1, 140);   // exposure time -1/250: negative, as a signed rational
    b.Entry(0x829d, 5, 1, 148);    // f-number 28/0
    b.Entry(0x8827, 4, 1, 400);    // ISO as a long
    b.Entry(0x9003, 2, 20, 156);   // original date
    b.Entry(0x920a, 3, 1, 50);     // focal length as a short
    b.Entry(0xa405, 4, 1, 70000);  // 35 mm focal length, too large for a short
    b.Entry(0xa432, 5, 3, 176);    // lens specification with three values of four
    b.Entry(0xa434, 2, 6, 200);    // lens model
    b.U32(0);
    // The values follow in the order of their offsets: two rationals of 8 bytes at 140 and 148,
    // the date's 20 bytes at 156, three rationals at 176 and the lens name at 200.
    b.U32(uint32_t(-1)), b.U32(250), b.U32(28), b.U32(0);
    for (char c : std::string("2026:07:01 10:00:00")) b.m_bytes.push_back(uint8_t(c));
    b.m_bytes.push_back(0);
    b.U32(24), b.U32(1), b.U32(70), b.U32(1), b.U32(4), b.U32(1);
    for (char c : std::string("Prime")) b.m_bytes.push_back(uint8_t(c));
    b.m_bytes.push_back(0);
    // Guards the offsets worked out by hand: the last value starts at 200 and takes 6 bytes with
    // its closing zero.
    ASSERT_EQ(b.m_bytes.size(), 206u);
    ASSERT_TRUE(WritePlainJpeg(Path("photo.jpg"), 16, 12));
    SpliceExif(Path("photo.jpg"), b.m_bytes);
    auto img = Photograph(Path("photo.jpg"));
    ASSERT_TRUE(img);
    // The lens model is the last value in the block. Reading it shows that the block was spliced
    // in and understood, so fields missing later were not lost through a malformed block.
    ASSERT_EQ(CImageMetadata::OfPhotograph(img.get()).m_exif.Text("Exif.Photo.LensModel"), "Prime");
    const std::string out = Path("out.tif");
    ASSERT_TRUE(img->WriteFile(out.c_str()));
    // The message text is evaluated only when the check fails, so element 0 is not touched while
    // the list is empty.
    EXPECT_TRUE(m_host.m_messages.empty()) << m_host.m_messages[0].text;
    // The empty ones cannot be held: a negative exposure time, an f-number over 0, 70000 above the
    // 65535 of a short, and a lens specification of three values where four belong.
    const struct { const char* tag; std::string value; } expected[] = {
        {"Model", "Cam"}, {"ISO", "400"}, {"FocalLength", "50"}, {"DateTimeOriginal", "2026:07:01 10:00:00"},
        {"LensModel", "Prime"}, {"Software", CImageMetadata::Software()}, {"ExposureTime", ""}, {"FNumber", ""},
        {"FocalLengthIn35mmFormat", ""}, {"LensInfo", ""},
    };
    for (const auto& e : expected) EXPECT_EQ(ExiftoolTag(out, e.tag), e.value) << e.tag;
    if (HavePillow()) {
        EXPECT_EQ(Capture("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + out +
                          "'); print(im.size, im.getexif().get_ifd(0x8769).get(0x8827))\""),
                  "(16, 12) 400\n");
    }
}

// Blocks that lie about sizes and offsets or point back into themselves.
std::vector<std::pair<const char*, std::vector<uint8_t>>> HostileBlocks() {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> blocks;
    // Copies the bytes, so b can be reset and refilled for the next block.
    auto add = [&](const char* what, const CExifBlock& b) { blocks.push_back({what, b.m_bytes}); };
    CExifBlock b;
    // Cuts the 8-byte header short, in the middle of the offset to the first IFD.
    b.m_bytes.resize(6);
    add("truncated header", b);
    b = {};
    b.U16(0xffff);   // 65535 entries, none present
    add("entry count past the end", b);
    b = {};
    b.U16(1), b.Entry(0x010f, 2, 0x7fffffff, 8), b.U32(0);
    add("huge count", b);
    b = {};
    // The block is 26 bytes long. Offset plus length passes 32 bits here: 0xfffffff0 + 64 would
    // wrap round to 48.
    b.U16(1), b.Entry(0x010f, 2, 64, 0xfffffff0u), b.U32(0);
    add("offset past the end", b);
    b = {};
    // IFD0 starts at 8, so a reader that follows the next offset without limit would never finish.
    b.U16(1), b.Entry(0x0110, 2, 4, 0x41414141), b.U32(8);
    add("next IFD is itself", b);
    b = {};
    b.U16(2), b.Entry(0x8769, 4, 1, 8), b.Entry(0x8825, 4, 1, 8), b.U32(0);
    add("EXIF and GPS IFDs are IFD0", b);
    b = {};
    b.U16(1), b.Entry(0x8769, 4, 1, 26), b.U32(0);   // EXIF IFD at 26 pointing at itself
    // The second IFD starts at 8 + 2 + 12 + 4 = 26 and names 26 twice, as its own EXIF IFD and as
    // the next IFD, so both ways of following it lead back.
    b.U16(1), b.Entry(0x8769, 4, 1, 26), b.U32(26);
    add("EXIF IFD points at itself", b);
    b = {};
    b.U16(1), b.Entry(0x920a, 5, 1, 26), b.U32(0), b.U32(24), b.U32(0);   // focal length 24/0
    add("zero denominator", b);
    return blocks;
}

TEST_F(ImageMetadataTest, DamagedOrHostileExifReadsAsLittleOrNothingAndImportsStillWork) {
    for (const auto& [what, block] : HostileBlocks()) {
        // The time limit at the end covers the direct read, the import and both writes of one
        // block.
        const auto start = std::chrono::steady_clock::now();
        CExifData exif = CExifData::ReadExifBlock(block.data(), block.size());
        double mm = 0;
        // Holds for the 24/0 block too: a field that is present but has no usable value must
        // report failure, not a number.
        EXPECT_FALSE(exif.Number("Exif.Photo.FocalLength", mm)) << what;
        ASSERT_TRUE(WritePlainJpeg(Path("h.jpg")));
        SpliceExif(Path("h.jpg"), block);
        CPanoramaDoc doc;
        // The path has to be queued before ImportImages runs, which gets its files from the host's
        // dialog.
        m_host.m_dialogResults.push_back({Path("h.jpg")});
        doc.ImportImages();
        ASSERT_EQ(doc.m_importedImages.size(), 1u) << what;
        // A fresh document supplies the default, so this shows that nothing from the block reached
        // the project.
        EXPECT_EQ(doc.m_dFocalLength, CPanoramaDoc().m_dFocalLength) << what;
        CImage* photo = doc.m_importedImages[0];
        // Writing carries the photograph's metadata along, so a damaged block must not make either
        // format fail.
        EXPECT_TRUE(photo->WriteFile(Path("h_out.jpg").c_str())) << what;
        EXPECT_TRUE(photo->WriteFile(Path("h_out.tif").c_str())) << what;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0) << what;
    }
}

}  // namespace
}  // namespace files_test
