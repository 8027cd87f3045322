// The lens taken from a photograph's EXIF: the two forms the tags give it
// in, the first-import rule that applies it, and the colour profiles of a
// batch of photographs that disagree.
#include "image/files/MetadataFixtures.h"

#include "image/CExifData.h"
#include "image/CImageMetadata.h"
#include "project/CLensFromExif.h"
#include "project/CProjectFile.h"
#include "support/TestProject.h"

namespace files_test {
namespace {

// Keys are Exiv2-style tag names and values are text, with rationals written as "24/1".
CExifData Exif(const std::vector<std::pair<const char*, const char*>>& fields) {
    CExifData exif;
    for (auto [key, value] : fields) exif.SetText(key, value);
    return exif;
}

// Without the 35 mm tag the sensor side is pixels divided by resolution, in the unit given. A
// result that cannot be relied on gives an unknown lens with zeros throughout, not a partial one.
TEST(LensFromExifTest, ThirtyFiveMillimetreEquivalentFirstElseTheSensorFromTheFocalPlane) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> fields;
        int width, height;
        // The film sides are ordered by length, not by orientation, so a portrait picture gives
        // the same pair as a landscape one.
        double focal;   // 0: unknown
        int filmLong, filmShort;
    };
    // Worked through: 3600 pixels at 1000 per cm are 3.6 cm, so 36 mm. At 200 per mm, 4700 pixels
    // are 23.5 mm, rounded to 24, and the focal length becomes 18 x 24 / 23.5 = 18.38. Without a
    // unit, 1417 pixels at 1000 per inch are 35.99 mm, rounded to 36, and 50 becomes 50.01. In the
    // row with the camera's pixel size, the file's own 360 pixels would give a sensor of 3.6 mm;
    // the tag's 3600 give 36. Where the Y resolution is absent, X serves for both sides.
    const Case cases[] = {
        {"35 mm equivalent", {{"Exif.Photo.FocalLengthIn35mmFilm", "28"}, {"Exif.Photo.FocalLength", "5/1"}}, 640, 480,
         28, 36, 24},
        {"sensor in cm", {{"Exif.Photo.FocalLength", "24/1"}, {"Exif.Photo.FocalPlaneXResolution", "1000/1"},
                          {"Exif.Photo.FocalPlaneYResolution", "1000/1"}, {"Exif.Photo.FocalPlaneResolutionUnit", "3"}},
         3600, 2400, 24, 36, 24},
        // 23.5 x 15.6 mm becomes 24 x 16: the focal length keeps its ratio to the longer side.
        {"sensor in mm, rounded", {{"Exif.Photo.FocalLength", "18/1"}, {"Exif.Photo.FocalPlaneXResolution", "200/1"},
                                   {"Exif.Photo.FocalPlaneResolutionUnit", "4"}},
         4700, 3120, 18.38, 24, 16},
        {"unit absent: inch", {{"Exif.Photo.FocalLength", "50/1"}, {"Exif.Photo.FocalPlaneXResolution", "1000/1"}},
         1417, 945, 50.01, 36, 24},
        {"portrait picture", {{"Exif.Photo.FocalLength", "24/1"}, {"Exif.Photo.FocalPlaneXResolution", "100/1"},
                              {"Exif.Photo.FocalPlaneResolutionUnit", "4"}},
         2400, 3600, 24, 36, 24},
        {"the camera's pixel size over the file's",
         {{"Exif.Photo.FocalLength", "24/1"}, {"Exif.Photo.FocalPlaneXResolution", "1000/1"},
          {"Exif.Photo.FocalPlaneResolutionUnit", "3"}, {"Exif.Photo.PixelXDimension", "3600"},
          {"Exif.Photo.PixelYDimension", "2400"}},
         360, 240, 24, 36, 24},
        {"35 mm tag of 0 and no focal plane", {{"Exif.Photo.FocalLengthIn35mmFilm", "0"}, {"Exif.Photo.FocalLength", "24/1"}},
         640, 480, 0, 0, 0},
        {"focal length alone", {{"Exif.Photo.FocalLength", "24/1"}}, 640, 480, 0, 0, 0},
        {"no unit", {{"Exif.Photo.FocalLength", "24/1"}, {"Exif.Photo.FocalPlaneXResolution", "1000/1"},
                     {"Exif.Photo.FocalPlaneResolutionUnit", "1"}},
         3600, 2400, 0, 0, 0},
        {"zero resolution", {{"Exif.Photo.FocalLength", "24/1"}, {"Exif.Photo.FocalPlaneXResolution", "0/1"}}, 3600,
         2400, 0, 0, 0},
        {"zero denominator", {{"Exif.Photo.FocalLength", "24/0"}, {"Exif.Photo.FocalPlaneXResolution", "1000/1"}}, 3600,
         2400, 0, 0, 0},
        {"sensor over a metre", {{"Exif.Photo.FocalLength", "24/1"}, {"Exif.Photo.FocalPlaneXResolution", "1/1"}}, 3600,
         2400, 0, 0, 0},
        {"35 mm tag out of range", {{"Exif.Photo.FocalLengthIn35mmFilm", "5000"}}, 640, 480, 0, 0, 0},
        {"nothing", {}, 640, 480, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const CLensFromExif lens = CLensFromExif::FromExif(Exif(c.fields), c.width, c.height);
        EXPECT_EQ(lens.IsKnown(), c.focal > 0) << c.what;
        // The tolerance is tight enough to require rounding to two decimals: an unrounded 18.383
        // would fail against 18.38.
        EXPECT_NEAR(lens.m_dFocalLength, c.focal, 1e-9) << c.what;
        EXPECT_EQ(lens.m_nFilmLong, c.filmLong) << c.what;
        EXPECT_EQ(lens.m_nFilmShort, c.filmShort) << c.what;
    }
    // A whole focal length is printed without decimals, a fractional one with the digits it has.
    CLensFromExif lens;
    lens.m_dFocalLength = 24, lens.m_nFilmLong = 36, lens.m_nFilmShort = 24;
    EXPECT_EQ(lens.Message(), "Focal length 24 mm, film 36 x 24 mm, from the photographs' EXIF.");
    lens.m_dFocalLength = 18.38, lens.m_nFilmLong = 24, lens.m_nFilmShort = 16;
    EXPECT_EQ(lens.Message(), "Focal length 18.38 mm, film 24 x 16 mm, from the photographs' EXIF.");
}

// The files are made in the test's own folder, and an import goes through the scripted file
// dialog, as it would for a user choosing files.
class ImportMetadataTest : public CFilesTest {
protected:
    // A small JPEG with these EXIF fields (none: no EXIF at all).
    void Photo(const std::string& name, const std::vector<std::pair<const char*, const char*>>& fields = {}) {
        ASSERT_TRUE(WritePlainJpeg(Path(name)));
        // An empty list skips the splice, so that file has no EXIF block at all, which is
        // different from a block without lens tags.
        if (!fields.empty()) SpliceExif(Path(name), Exif(fields).EncodeBlock());
    }
    void Import(CPanoramaDoc& doc, const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& n : names) paths.push_back(Path(n));
        // The result is queued before the call, because ImportImages asks the host for the paths
        // while it runs.
        m_host.m_dialogResults.push_back(paths);
        doc.ImportImages();
    }
    // A file of the test's folder in single quotes, for a shell command.
    std::string QuotedPath(const std::string& name) const {
        // Inside single quotes the shell leaves spaces and $ in the path as they are.
        std::string quoted(1, '\'');
        quoted.append(Path(name)).push_back('\'');
        return quoted;
    }
};

// The lens is taken when three things hold: it is the project's first import, the lens is
// untouched, and the first photograph, by file name, gives one. In the last row a_plain.jpg sorts
// ahead of b_28mm.jpg although it is named second, so the 28 mm is not used.
TEST_F(ImportMetadataTest, TheFirstImportTakesTheLensOnlyWhenTheUserHasNotSetIt) {
    Photo("b_28mm.jpg", {{"Exif.Photo.FocalLengthIn35mmFilm", "28"}});
    Photo("a_plain.jpg");
    const std::string taken = "Focal length 28 mm, film 36 x 24 mm, from the photographs' EXIF.";
    struct Case {
        const char* what;
        std::function<void(CPanoramaDoc&)> before;
        std::vector<std::string> batch;
        bool taken;
    };
    const Case cases[] = {
        {"new project", [](CPanoramaDoc&) {}, {"b_28mm.jpg"}, true},
        {"focal length set", [](CPanoramaDoc& d) { d.m_dFocalLength = 50; }, {"b_28mm.jpg"}, false},
        {"film set", [](CPanoramaDoc& d) { d.m_nFilmHeight = 30; }, {"b_28mm.jpg"}, false},
        {"named by the user at the defaults", [](CPanoramaDoc& d) { d.m_bLensSetByUser = true; }, {"b_28mm.jpg"}, false},
        {"the batch's first photograph has no EXIF", [](CPanoramaDoc&) {}, {"b_28mm.jpg", "a_plain.jpg"}, false},
    };
    for (const Case& c : cases) {
        CPanoramaDoc doc;
        c.before(doc);
        // Read after the row's change, so these are the user's values where there are any, and
        // they must come through the import as they were.
        const double focal = doc.m_dFocalLength;
        const int filmH = doc.m_nFilmHeight, filmW = doc.m_nFilmWidth;
        m_host.m_information.clear();
        Import(doc, c.batch);
        ASSERT_EQ(doc.m_importedImages.size(), c.batch.size()) << c.what;
        EXPECT_EQ(doc.m_bLensFromExif, c.taken) << c.what;
        EXPECT_EQ(doc.m_dFocalLength, c.taken ? 28 : focal) << c.what;
        // The longer film side goes to m_nFilmHeight and the shorter to m_nFilmWidth.
        EXPECT_EQ(doc.m_nFilmHeight, c.taken ? 36 : filmH) << c.what;
        EXPECT_EQ(doc.m_nFilmWidth, c.taken ? 24 : filmW) << c.what;
        // The user is told exactly when the lens was taken; a lens left alone produces no message.
        EXPECT_EQ(m_host.m_information, c.taken ? std::vector<std::string>{taken} : std::vector<std::string>{})
            << c.what;
    }
    // A later import, and reopening the project, leave the lens alone.
    CPanoramaDoc doc;
    // This first import finds no lens, and that settles it: the 28 mm photograph in the next one
    // comes too late.
    Import(doc, {"a_plain.jpg"});
    Import(doc, {"b_28mm.jpg"});
    EXPECT_FALSE(doc.m_bLensFromExif);
    EXPECT_EQ(doc.m_dFocalLength, CPanoramaDoc().m_dFocalLength);
    CPanoramaDoc taker;
    Import(taker, {"b_28mm.jpg"});
    // Differs from the 28 in the photograph, so reading 35 after reopening shows that the
    // project's stored value wins over the EXIF.
    taker.m_dFocalLength = 35;
    ASSERT_TRUE(CProjectFile::Write(taker, Path("p.pan")));
    m_host.m_information.clear();
    CPanoramaDoc reopened;
    ASSERT_TRUE(CProjectFile::Read(reopened, Path("p.pan")));
    EXPECT_EQ(reopened.m_dFocalLength, 35);
    EXPECT_TRUE(m_host.m_information.empty());
}

TEST_F(ImportMetadataTest, PhotographsWhoseProfileIsNotTheFirstOnesArePointedOutOnce) {
    // The two profiles are filler bytes of different length and content; they are compared, not
    // interpreted.
    const CColorProfile p(std::vector<uint8_t>(200, 1)), q(std::vector<uint8_t>(300, 2));
    for (auto [name, profile] : {std::pair{"a.jpg", &p}, {"b.jpg", &p}, {"c.jpg", &q}, {"d.jpg", (const CColorProfile*)nullptr},
                                 {"e.jpg", &p}}) {
        CImage img;
        img.SetName("imported");
        FillImage8(&img, 4, 3, [](int x, int y, int k) { return uint8_t(x + y + k); });
        CImageMetadata m;
        if (profile) m.m_profile = *profile;
        // The metadata is shared and const, so it is filled in first and then attached; WriteFile
        // puts its profile into the JPEG.
        img.m_pPhotoMetadata = std::make_shared<const CImageMetadata>(m);
        ASSERT_TRUE(img.WriteFile(Path(name).c_str()));
    }
    CPanoramaDoc doc;
    Import(doc, {"d.jpg", "b.jpg", "c.jpg", "a.jpg"});
    EXPECT_EQ(m_host.m_information,
              std::vector<std::string>{"The photographs' colour profiles differ: saved images carry the first one's "
                                       "(a.jpg), not those of c.jpg, d.jpg."});
    m_host.m_information.clear();
    // e.jpg has the first photograph's profile, so this batch brings nothing new, and the earlier
    // differences are not reported again.
    Import(doc, {"e.jpg"});
    EXPECT_TRUE(m_host.m_information.empty());
}

// Needs three outside tools and is skipped when one is missing, so a run without them says nothing
// about these files.
TEST_F(ImportMetadataTest, LensTagsWrittenByOtherProgramsAreRead) {
    if (!HavePillow() || !HaveConvert() || !HaveExiftool()) GTEST_SKIP() << "Pillow, ImageMagick or exiftool is missing";
    // Pillow: the 35 mm equivalent in the EXIF IFD of a JPEG (its focal length a double, not a rational).
    ASSERT_TRUE(RunTool("/usr/bin/python3 -c \"from PIL import Image; im=Image.new('RGB', (60, 40)); e=Image.Exif(); "
                        "e[0x8769]={0xa405: 50, 0x920a: 12.5}; im.save('" + Path("pil.jpg") + "', exif=e)\""));
    // ImageMagick's files, tagged by exiftool: a TIFF with focal-plane tags (3600 x 2400 pixels at
    // 100 per mm on a 36 x 24 mm sensor, the file itself a tenth of that), a JPEG with the focal length alone.
    const CPicture p = MakePattern(360, 240, false);
    // The picture has 360 x 240 pixels while the tags added next say 3600 x 2400: at 100 per mm
    // that is 36 mm, where the file's own width would give 3.6.
    ASSERT_TRUE(ConvertPattern(p, false, "", Path("im.tif")));
    ASSERT_TRUE(Exiftool("-FocalLength=24 -FocalPlaneXResolution=100 -FocalPlaneYResolution=100 "
                         "-FocalPlaneResolutionUnit=4 -ExifImageWidth=3600 -ExifImageHeight=2400",
                         QuotedPath("im.tif")));
    ASSERT_TRUE(ConvertPattern(p, false, "", Path("im.jpg")));
    ASSERT_TRUE(Exiftool("-FocalLength=24", QuotedPath("im.jpg")));
    // Film 36 x 24 is also the default, so the focal length is what tells the rows apart. A focal
    // length without sensor size or 35 mm equivalent is not enough, so im.jpg keeps the default
    // one.
    const struct { const char* name; double focal; int filmHeight, filmWidth; } cases[] = {
        {"pil.jpg", 50, 36, 24},
        {"im.tif", 24, 36, 24},
        {"im.jpg", CPanoramaDoc().m_dFocalLength, 36, 24},
    };
    for (const auto& c : cases) {
        // A new document per file, because just a project's first import can take the lens.
        CPanoramaDoc doc;
        Import(doc, {c.name});
        ASSERT_EQ(doc.m_importedImages.size(), 1u) << c.name;
        EXPECT_EQ(doc.m_dFocalLength, c.focal) << c.name;
        EXPECT_EQ(doc.m_nFilmHeight, c.filmHeight) << c.name;
        EXPECT_EQ(doc.m_nFilmWidth, c.filmWidth) << c.name;
    }
}

}  // namespace
}  // namespace files_test
