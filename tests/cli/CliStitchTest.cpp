/*
 * Runs the tool from end to end on four overlapping views whose true offsets and focal length are
 * known, and checks its exit status, messages, pictures, reports and projects. The views are made
 * once and shared by the tests as read-only input, while everything a test writes or damages lies
 * in its own folder m_out. Most tests build a command from Views or TwoViews plus Focal and pass
 * it to RunCli; those that need a saved project call StitchProject first. In the expectations,
 * status 1 stands for a run that failed, 2 for a request that was refused and 130 for an
 * interrupt.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "CliRunner.h"

namespace fs = std::filesystem;

namespace {
// Four small views of a real photograph at a known focal length, made once.
class CliStitchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = fs::path(VISTALOOM_BINARY_DIR) / "cli-test" / "samples";
        // truth.json doubles as the sign that the set is complete, because the folder appears
        // under its final name only by the rename below.
        if (fs::exists(s_dir / "truth.json")) return;
        // Each test runs in its own process, often side by side: make the set in a private folder and
        // move it into place whole, so that no test ever sees a half-written photograph.
        fs::path tmp = s_dir.string() + ".tmp" + std::to_string(::getpid());
        // An earlier process with the same number may have left a folder of this name.
        fs::remove_all(tmp);
        std::string cmd = "/usr/bin/python3 '" + std::string(VISTALOOM_SOURCE_DIR) +
                          "/scripts/make-samples.py' --out '" + tmp.string() +
                          "' --count 4 --width 480 --height 360 >/dev/null 2>&1";
        // The result is not looked at here: if the script fails, truth.json is absent and SetUp
        // skips each test.
        std::system(cmd.c_str());
        std::error_code ec;
        fs::rename(tmp, s_dir, ec);  // fails harmlessly when another test got there first
        fs::remove_all(tmp, ec);
    }
    void SetUp() override {
        if (!fs::exists(s_dir / "truth.json")) GTEST_SKIP() << "the sample photographs could not be made";
        std::ifstream f(s_dir / "truth.json");
        m_truth = nlohmann::json::parse(f);
        m_out = FreshTestFolder();
    }
    std::string Views() const {
        std::string s;
        // Every path brings its own leading space, so the result can be appended directly to a
        // command word such as "stitch".
        for (const auto& v : m_truth["views"]) s += " '" + (s_dir / v["file"].get<std::string>()).string() + "'";
        return s;
    }
    // Two of the views, quoted.
    std::string TwoViews() const { return " " + Quoted(View(1)) + " " + Quoted(View(2)); }
    fs::path View(int i) const { return s_dir / ("view_" + std::to_string(i) + ".jpg"); }
    // A project stitched from two views, with its pixel files, in the test's folder.
    fs::path StitchProject() const {
        fs::path pan = m_out / "p.pan";
        CliResult r = RunCli("stitch" + TwoViews() + Focal() + " -o " + Quoted(m_out / "p.tif") + " --project " +
                             Quoted(pan));
        // This is an EXPECT because the ASSERT macros return without a value and cannot be used in
        // a function that returns one. The path comes back even after a failure, so the caller
        // goes on and fails in turn.
        EXPECT_EQ(r.status, 0) << r.err;
        return pan;
    }
    std::string Focal() const { return " --focal-mm " + std::to_string(m_truth["focal_mm"].get<double>()) + " --film-mm 24x36"; }

    static fs::path s_dir;
    nlohmann::json m_truth;
    fs::path m_out;
};
fs::path CliStitchTest::s_dir;
}  // namespace

TEST_F(CliStitchTest, ReportFindsTheTrueOffsetsAndProjectReopens) {
    fs::path pano = m_out / "pano.tif", report = m_out / "r.json", pan = m_out / "p.pan";
    ASSERT_EQ(RunCli("stitch" + Views() + Focal() + " -o '" + pano.string() + "' --report '" + report.string() +
                      "' --project '" + pan.string() + "'").status,
              0);
    std::ifstream f(report);
    auto r = nlohmann::json::parse(f);
    // The counts are compared first, and fatally, because the loop indexes both lists with the
    // same i.
    ASSERT_EQ(r["pairs"].size(), m_truth["pairs"].size());
    for (size_t i = 0; i < r["pairs"].size(); i++) {
        // Offsets are whole pixels, and one pixel of difference is tolerated in each direction.
        EXPECT_NEAR(r["pairs"][i]["dx"].get<int>(), m_truth["pairs"][i]["dx"].get<int>(), 1) << "pair " << i;
        EXPECT_NEAR(r["pairs"][i]["dy"].get<int>(), m_truth["pairs"][i]["dy"].get<int>(), 1) << "pair " << i;
    }
    EXPECT_NEAR(r["focal_px"].get<double>(), m_truth["focal_px"].get<double>(), 0.01);
    EXPECT_EQ(r["timing"].size(), 15u);
    int w = r["canvas"][0], h = r["canvas"][1];
    // The canvas in the report has to agree with the size of the file that was really written.
    EXPECT_EQ(ImageSize(pano), std::to_string(w) + "x" + std::to_string(h));

    // The saved project renders the same panorama again from its recipe.
    fs::path again = m_out / "again.tif";
    // With --recompute the pixels are worked out again instead of being taken from the project's
    // saved pixel files, so a difference of 0 shows that the saved recipe is complete.
    ASSERT_EQ(RunCli("render '" + pan.string() + "' --recompute -o '" + again.string() + "'").status, 0);
    EXPECT_EQ(DifferingPixels(pano, again), "0");
}

TEST_F(CliStitchTest, CropAndBadRequestsWriteNothingHalfMade) {
    fs::path out = m_out / "crop.jpg";
    // The four numbers are left, top, right and bottom, with the far edges excluded: 210 - 10 =
    // 200 wide and 120 - 20 = 100 high.
    ASSERT_EQ(RunCli("stitch" + Views() + Focal() + " -o '" + out.string() + "' --crop 10,20,210,120").status, 0);
    EXPECT_EQ(ImageSize(out), "200x100");

    fs::path bad = m_out / "bad.tif";
    // Each request has one fault that must be refused with status 2: a number out of range or not
    // a number, a film size with one side, an unsupported file type, too few or repeated
    // photographs, a minimum overlap above the maximum, or a crop that is reversed or empty. The
    // last crop uses the limits of a 32-bit int, so that its width, 2147483647 + 2147483648, does
    // not fit in an int.
    struct { std::string args; int status; } cases[] = {
        {"stitch" + Views() + " -o '" + bad.string() + "' --focal-mm 0", 2},
        {"stitch" + Views() + " -o '" + bad.string() + "' --min-overlap 101", 2},
        {"stitch" + Views() + " -o '" + bad.string() + "' --film-mm 36", 2},
        {"stitch" + Views() + " -o '" + (m_out / "bad.png").string() + "'", 2},
        {"stitch '" + (s_dir / "view_1.jpg").string() + "' -o '" + bad.string() + "'", 2},
        {"stitch '" + (s_dir / "view_1.jpg").string() + "' '" + (s_dir / "view_1.jpg").string() + "' -o '" +
             bad.string() + "'", 2},
        {"stitch" + Views() + " -o '" + bad.string() + "' --focal-mm nan", 2},
        {"stitch" + Views() + Focal() + " -o '" + bad.string() + "' --min-overlap 90 --max-overlap 10", 2},
        {"focal" + Views() + Focal() + " --min-overlap 90 --max-overlap 10", 2},
        {"stitch" + Views() + Focal() + " -o '" + bad.string() + "' --crop 210,20,10,120", 2},
        {"stitch" + Views() + Focal() + " -o '" + bad.string() + "' --crop 10,120,210,20", 2},
        {"stitch" + Views() + Focal() + " -o '" + bad.string() + "' --crop 10,20,10,120", 2},
        {"stitch" + Views() + Focal() + " -o '" + bad.string() +
             "' --crop -2147483648,-2147483648,2147483647,2147483647", 2},
    };
    for (auto& c : cases) EXPECT_EQ(RunCli(c.args).status, c.status) << c.args;
    // All the refused stitches name one of these two outputs, so a single check after the loop
    // covers them all.
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(m_out / "bad.png"));
}

TEST_F(CliStitchTest, ThreadCountChangesNoPixel) {
    fs::path one = m_out / "one.tif", three = m_out / "three.tif";
    // The option is given once before the command word and once after it, so both positions are
    // covered as well.
    ASSERT_EQ(RunCli("--threads 1 stitch" + Views() + Focal() + " -o '" + one.string() + "'").status, 0);
    ASSERT_EQ(RunCli("stitch" + Views() + Focal() + " --threads 3 -o '" + three.string() + "'").status, 0);
    // cmp compares the files byte by byte, which is stricter than comparing pixels: anything in
    // the file that varied with the number of threads would fail here too.
    const std::string cmd = "cmp -s '" + one.string() + "' '" + three.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    for (const char* bad : {"0", "-2", "many"}) {
        fs::path out = m_out / "bad.tif";
        EXPECT_EQ(RunCli(std::string("--threads ") + bad + " stitch" + Views() + Focal() + " -o '" + out.string() + "'")
                      .status,
                  2)
            << bad;
        EXPECT_FALSE(fs::exists(out));
    }
}

namespace {
// Gives a null value when the command fails, so callers have to test is_null before they look
// anything up.
nlohmann::json Info(const fs::path& pan) {
    CliResult r = RunCli("info --json " + Quoted(pan));
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// Counts the objects of a project by class. Two projects can then be compared without relying on
// the labels or the order of their objects, while a lost or doubled object still shows.
std::multiset<std::string> Classes(const nlohmann::json& info) {
    std::multiset<std::string> classes;
    for (const auto& item : info["objects"].items()) classes.insert(item.value()["class"].get<std::string>());
    return classes;
}
}  // namespace

TEST_F(CliStitchTest, EveryKindOfImageRoundTripsThroughInfoAndResave) {
    fs::path pan = m_out / "all.pan", copy = m_out / "copy.pan";
    // Trimming, cropping, enhancing and resizing are asked for together so that one project holds
    // all nine classes listed below.
    ASSERT_EQ(RunCli("stitch" + Views() + Focal() + " --trim-edges 4,4,3,3 --16bit -o '" + (m_out / "all.tiff").string() +
                      "' --crop 10,10,400,200 --enhance --resize 200x200 --improve-quality --project '" + pan.string() + "'").status,
              0);
    nlohmann::json a = Info(pan);
    ASSERT_FALSE(a.is_null());
    std::multiset<std::string> classes = Classes(a);
    for (const char* c : {"CImage", "CCropImage", "CCorner", "CAlignableFlatSourceImage", "CPanoramaImage", "CSeam",
                          "CCropRect", "CFilterImage", "CResampledImage"})
        EXPECT_GT(classes.count(c), 0u) << c;
    EXPECT_TRUE(a["document"]["m_bUse45BitPixels"].get<bool>());
    // The first number of --trim-edges 4,4,3,3 is the left edge.
    EXPECT_EQ(a["document"]["m_nTrimLeft"], 4);

    ASSERT_EQ(RunCli("resave '" + pan.string() + "' '" + copy.string() + "'").status, 0);
    nlohmann::json b = Info(copy);
    ASSERT_FALSE(b.is_null());
    // The multisets are equal only if each class occurs equally often in both projects.
    EXPECT_EQ(Classes(b), classes);
    for (const char* field : {"m_dFocalLength", "m_nTrimTool", "m_dKernel", "m_bProjectSave", "m_colorCorrection"})
        EXPECT_EQ(a["document"][field], b["document"][field]) << field;
}

namespace {
// Keeps the first part of a file, as a copy cut short does.
void CutShort(const fs::path& path, double keep) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The file is closed before the same path is opened again with truncation; its contents are
    // already held in memory. With keep at 0.5, a file of 1001 bytes keeps the first 500.
    in.close();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, size_t(bytes.size() * keep));
}
}  // namespace

// A photograph or pixel file that cannot be read whole fails the command,
// naming it and writing nothing, unless --accept-damaged is given; a saved
// image whose pixel file is damaged is recomputed from its recipe instead.
TEST_F(CliStitchTest, DamagedFilesFailUnlessAcceptedAndSavedPixelsAreRecomputed) {
    // The test damages its photographs, so it works on copies; the originals in s_dir are shared
    // with the other tests.
    fs::create_directories(m_out / "ph");
    for (const char* v : {"view_1.jpg", "view_2.jpg"}) fs::copy_file(s_dir / v, m_out / "ph" / v);
    const std::string photos = " '" + (m_out / "ph/view_1.jpg").string() + "' '" + (m_out / "ph/view_2.jpg").string() + "'";
    const fs::path pan = m_out / "p.pan", pano = m_out / "pano.tif", out = m_out / "out.tif";
    ASSERT_EQ(RunCli("stitch" + photos + Focal() + " -o '" + pano.string() + "' --project '" + pan.string() + "'").status, 0);
    // The names of the pixel files come from the project's name, here p, and the steps below rely
    // on them.
    ASSERT_TRUE(fs::exists(m_out / "p_stitched_1.bmp"));

    // The panorama's own pixel file cut in half: recomputed, the same picture.
    CutShort(m_out / "p_stitched_1.bmp", 0.5);
    // No --recompute is given here, so the command would normally use the saved pixels and has to
    // notice by itself that they are damaged.
    ASSERT_EQ(RunCli("render '" + pan.string() + "' -o '" + out.string() + "'").status, 0);
    EXPECT_EQ(DifferingPixels(pano, out), "0");
    fs::remove(out);

    // Nothing sound left to compute from: every derived pixel file gone, the
    // copy of a photograph cut short.
    for (const char* f : {"p_stitched_1.bmp", "p_warped_1.bmp", "p_warped_2.bmp", "p_trimmed_1.bmp", "p_trimmed_2.bmp"})
        fs::remove(m_out / f);
    // This is the project's own copy of the first photograph. The file under ph is still whole at
    // this point, so the refusal below shows that render does not fall back on it.
    CutShort(m_out / "p_imported_1.bmp", 0.5);
    const std::string render = "render '" + pan.string() + "' -o '" + out.string() + "'";
    EXPECT_EQ(RunCli(render).status, 1);
    EXPECT_FALSE(fs::exists(out));
    // The same command is run again with only the option added, so the option alone accounts for
    // the change from status 1 to 0.
    EXPECT_EQ(RunCli(render + " --accept-damaged").status, 0);
    EXPECT_TRUE(fs::exists(out));

    // A photograph cut short fails a stitch and a conversion alike.
    CutShort(m_out / "ph/view_2.jpg", 0.6);
    const fs::path none = m_out / "none.tif";
    const std::string stitch = "stitch" + photos + Focal() + " -o '" + none.string() + "'";
    const std::string convert = "convert '" + (m_out / "ph/view_2.jpg").string() + "' '" + none.string() + "'";
    // Each command is first refused and then accepted. The output is removed at the end of the
    // round because the next one starts by expecting that it does not exist.
    for (const std::string& args : {stitch, convert}) {
        EXPECT_EQ(RunCli(args).status, 1) << args;
        EXPECT_FALSE(fs::exists(none)) << args;
        EXPECT_EQ(RunCli(args + " --accept-damaged").status, 0) << args;
        EXPECT_TRUE(fs::exists(none)) << args;
        fs::remove(none);
    }
}

// Named pipes given as photograph, project or pixel file are refused with a
// message; nothing waits for a writer that never comes.
TEST_F(CliStitchTest, NamedPipesAreRefusedWithoutHanging) {
    // Runs the tool under a limit of 60 seconds and returns its status and its messages. When the
    // time runs out, timeout exits with 124, so a tool that hangs fails the comparison instead of
    // blocking the whole test run.
    auto run = [&](const std::string& args) {
        const std::string cmd = "timeout 60 " + std::string(VISTALOOM_BINARY_DIR) + "/vistaloom-cli --quiet " + args +
                                " >/dev/null 2>'" + (m_out / "err.txt").string() + "'";
        const int st = std::system(cmd.c_str());
        std::ifstream e(m_out / "err.txt");
        return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : -1, std::string(std::istreambuf_iterator<char>(e), {}));
    };
    const fs::path pipeJpg = m_out / "pipe.jpg", pipePan = m_out / "pipe.pan", pan = m_out / "p.pan";
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does so here.
    ASSERT_EQ(mkfifo(pipeJpg.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(pipePan.c_str(), 0600), 0);
    const std::string view = " '" + (s_dir / "view_1.jpg").string() + "'";
    const std::string out = " -o '" + (m_out / "o.tif").string() + "'";
    for (const std::string& args : {"stitch" + view + " '" + pipeJpg.string() + "'" + Focal() + out,
                                    "convert '" + pipeJpg.string() + "' '" + (m_out / "o.tif").string() + "'",
                                    "render '" + pipePan.string() + "'" + out, "info '" + pipePan.string() + "'"}) {
        auto [status, err] = run(args);
        EXPECT_EQ(status, 1) << args;
        EXPECT_NE(err.find("is not a regular file"), std::string::npos) << args << "\n" << err;
    }
    EXPECT_FALSE(fs::exists(m_out / "o.tif"));
    // A pixel file that has become a pipe: the image is recomputed instead.
    ASSERT_EQ(RunCli("stitch" + view + " '" + (s_dir / "view_2.jpg").string() + "'" + Focal() + out + " --project '" +
                      pan.string() + "'").status,
              0);
    // mkfifo fails if the name is taken, so the real pixel file has to go first.
    fs::remove(m_out / "p_stitched_1.bmp");
    ASSERT_EQ(mkfifo((m_out / "p_stitched_1.bmp").c_str(), 0600), 0);
    EXPECT_EQ(run("render '" + pan.string() + "' -o '" + (m_out / "r.tif").string() + "'").first, 0);
    EXPECT_TRUE(fs::exists(m_out / "r.tif"));
}

// ---- what the camera knows ------------------------------------------------------

namespace {
// One tag of a file as exiftool prints it (plain numbers), "" when absent or exiftool is missing.
std::string Tag(const fs::path& file, const std::string& tag) {
    // The option -s3 prints the bare value without the tag's name, and -n prints numbers
    // unconverted, so a latitude reads 45.5 and not degrees and minutes.
    std::string out;
    if (FILE* p = popen(("exiftool -s3 -n -" + tag + " '" + file.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
// True only when the command exits with 0; its output is dropped.
bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

class CliExifTest : public CliStitchTest {
protected:
    void SetUp() override {
        CliStitchTest::SetUp();
        // A skip inside the base SetUp returns only from that function. Without this check the
        // code below would go on with an empty m_truth and m_out.
        if (IsSkipped()) return;
        // The second command is more than a probe: it also writes sRGB.icc into m_out, which is
        // embedded in the views below and compared with the outputs later.
        if (!Shell("command -v exiftool") ||
            !Shell("/usr/bin/python3 -c \"from PIL import ImageCms; open('" + (m_out / "sRGB.icc").string() +
                   "','wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())\""))
            GTEST_SKIP() << "exiftool or Pillow's ImageCms is not installed";
        // The views with an ICC profile embedded by ImageMagick.
        for (const auto& v : m_truth["views"]) {
            const std::string name = v["file"];
            ASSERT_TRUE(Shell("convert '" + (s_dir / name).string() + "' -profile '" + (m_out / "sRGB.icc").string() +
                              "' '" + (m_out / name).string() + "'"));
            // Built like Views, with a space before every path, but naming the tagged copies in
            // m_out.
            m_photos += " '" + (m_out / name).string() + "'";
        }
    }
    bool Exiftool(const std::string& args, const std::string& files) {
        // The files are changed in place, and -overwrite_original keeps exiftool from leaving a
        // backup beside each of them.
        return Shell("exiftool -q -q -m -overwrite_original -n " + args + " " + files);
    }
    std::string m_photos;
};

TEST_F(CliExifTest, TheLensComesFromExifAndTheProfileAndCameraFieldsReachThePanorama) {
    // No command in this test passes --focal-mm, so the right focal length in the report can only
    // come from these tags.
    ASSERT_TRUE(Exiftool("-Make=Acme -Model=Cam -LensModel=Prime -DateTimeOriginal='2026:07:01 10:00:00' "
                         "-Orientation=6 -GPSLatitude=45.5 -GPSLatitudeRef=N -FocalLength=35 "
                         "-FocalLengthIn35mmFormat=35", m_photos));
    fs::path pano = m_out / "pano.jpg", tiff = m_out / "pano.tiff", report = m_out / "r.json";
    ASSERT_EQ(RunCli("stitch" + m_photos + " -o '" + pano.string() + "' --report '" + report.string() + "'").status, 0);
    std::ifstream f(report);
    auto r = nlohmann::json::parse(f);
    EXPECT_EQ(r["lens"]["source"], "exif");
    EXPECT_NEAR(r["focal_px"].get<double>(), m_truth["focal_px"].get<double>(), 0.01);
    EXPECT_EQ(r["information"], nlohmann::json::array({"Focal length 35 mm, film 36 x 24 mm, from the photographs' EXIF."}));
    ASSERT_EQ(RunCli("stitch" + m_photos + " --16bit -o '" + tiff.string() + "'").status, 0);
    // Both file types are checked against the same list, the second one written with 16 bits per
    // channel.
    for (const fs::path& out : {pano, tiff}) {
        // An empty value means that the tag must be absent. The photographs say Orientation 6, and
        // that must not be passed on to the panorama. Software is set by the tool itself, and the
        // profile's description is read from the profile file instead of being written out here.
        const struct { const char* tag; std::string value; } expected[] = {
            {"Make", "Acme"}, {"LensModel", "Prime"}, {"DateTimeOriginal", "2026:07:01 10:00:00"},
            {"GPSLatitude", "45.5"}, {"Software", "Vistaloom " VISTALOOM_VERSION}, {"Orientation", ""},
            {"ProfileDescription", Tag(m_out / "sRGB.icc", "ProfileDescription")},
        };
        for (const auto& e : expected) EXPECT_EQ(Tag(out, e.tag), e.value) << out << " " << e.tag;
        // Pillow sees the very profile of the photographs.
        EXPECT_TRUE(Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; sys.exit(Image.open('" + out.string() +
                          "').info.get('icc_profile') != open('" + (m_out / "sRGB.icc").string() + "','rb').read())\""))
            << out;
    }
    // Photographs that disagree on their position give the panorama none.
    ASSERT_TRUE(Exiftool("-GPSLatitude=46", "'" + (m_out / m_truth["views"][2]["file"].get<std::string>()).string() + "'"));
    // Only one view was moved from 45.5 to 46. The position has to disappear from the new
    // panorama, while the maker, on which the views still agree, stays.
    ASSERT_EQ(RunCli("stitch" + m_photos + " -o '" + pano.string() + "'").status, 0);
    EXPECT_EQ(Tag(pano, "GPSLatitude"), "");
    EXPECT_EQ(Tag(pano, "Make"), "Acme");
}

TEST_F(CliExifTest, FocalPlaneTagsGiveTheSensorAndAReopenedProjectStillCarriesTheFields) {
    // 480 pixels over 36 mm: the views' focal length on their own sensor.
    ASSERT_TRUE(Exiftool("-Make=Acme -FocalLength=35 -FocalPlaneXResolution=13.3333333 "
                         "-FocalPlaneYResolution=13.3333333 -FocalPlaneResolutionUnit=4", m_photos));
    // The report shows how the lens was found in the first run; the project is used afterwards,
    // when the photographs are gone.
    fs::path pan = m_out / "p.pan", report = m_out / "r.json";
    ASSERT_EQ(RunCli("stitch" + m_photos + " --16bit -o '" + (m_out / "pano.tiff").string() + "' --report '" +
                      report.string() + "' --project '" + pan.string() + "'").status,
              0);
    std::ifstream f(report);
    auto r = nlohmann::json::parse(f);
    EXPECT_EQ(r["lens"]["source"], "exif");
    // The resolution is 13.3333333 pixels per millimetre, since unit 4 means millimetres. The
    // height is 360 / 13.3333333 = 27 and the width 480 / 13.3333333 = 36, with the height first
    // in the array.
    EXPECT_EQ(r["lens"]["film_mm"], nlohmann::json::array({27, 36}));
    EXPECT_NEAR(r["focal_px"].get<double>(), m_truth["focal_px"].get<double>(), 0.01);
    // The project's copies of the photographs keep what they said; its panorama, recomputed, says it again.
    for (const auto& v : m_truth["views"]) fs::remove(m_out / v["file"].get<std::string>());
    fs::path again = m_out / "again.jpg";
    // The project was stitched with 16 bits and is written as a JPEG here, so the fields also have
    // to survive a change of output format.
    ASSERT_EQ(RunCli("render '" + pan.string() + "' --recompute -o '" + again.string() + "'").status, 0);
    EXPECT_EQ(Tag(again, "Make"), "Acme");
    // Only the presence of a profile is checked.
    EXPECT_NE(Tag(again, "ProfileDescription"), "");
}

TEST_F(CliStitchTest, WithoutExifOrFocalLengthTheToolAsksForIt) {
    fs::path out = m_out / "pano.jpg";
    // The second round shows that a film size alone is not enough to work out the lens.
    for (const std::string& extra : {std::string(), std::string(" --film-mm 24x36")}) {
        // The order of the redirections matters: stderr goes into the pipe first and stdout is
        // dropped afterwards, so grep sees only the error messages. The lone -- stops grep from
        // taking --focal-mm as one of its own options.
        const std::string cmd = std::string(VISTALOOM_BINARY_DIR) + "/vistaloom-cli --quiet stitch" + Views() + extra +
                                " -o '" + out.string() + "' 2>&1 >/dev/null | grep -q -- --focal-mm";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << extra;
        // The pipeline above returns grep's status, so the tool is run a second time to see its
        // own.
        const CliResult r = RunCli("stitch" + Views() + extra + " -o '" + out.string() + "'");
        EXPECT_EQ(r.status, 2) << extra << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << extra;
    }
}

TEST_F(CliStitchTest, OutputsNeverReplaceInputsOrEachOther) {
    const fs::path pan = StitchProject();
    // One photograph under three names: its own, a symbolic link and a hard link. A comparison of
    // path texts would take them for different files.
    const fs::path photo = m_out / "photo.jpg", symlink = m_out / "link.jpg", hardlink = m_out / "hard.jpg";
    fs::copy_file(View(3), photo);
    fs::create_symlink(photo, symlink);
    fs::create_hard_link(photo, hardlink);
    const fs::path pixelFile = m_out / "p_stitched_1.bmp";
    ASSERT_TRUE(fs::exists(pixelFile));
    const std::string two = " " + Quoted(View(1)) + " " + Quoted(photo) + Focal();
    const std::string out = " -o " + Quoted(m_out / "new.tif");
    // Each case gives a command and two texts that its message must contain in this order: the
    // option or file refused and then what it collides with. The output q_stitched_1.bmp does not
    // exist yet, but it is the name under which saving q.pan would store the panorama's pixels.
    struct { std::string args; std::string first, second; } cases[] = {
        {"stitch" + two + " -o " + Quoted(photo), "-o", "the photograph"},
        {"stitch" + two + " -o " + Quoted(hardlink), "-o", "the photograph"},
        {"stitch" + two + " -o " + Quoted(symlink), "-o", "the photograph"},
        {"stitch" + two + out + " --project " + Quoted(photo), "--project", "the photograph"},
        {"stitch" + two + out + " --project " + Quoted(m_out / "new.tif"), "--project", "-o"},
        {"stitch" + two + out + " --report " + Quoted(symlink), "--report", "the photograph"},
        {"stitch" + two + out + " --report " + Quoted(m_out / "new.tif"), "--report", "-o"},
        {"stitch" + two + " -o " + Quoted(m_out / "q_stitched_1.bmp") + " --project " + Quoted(m_out / "q.pan"), "-o",
         "q.pan"},
        {"resave " + Quoted(pan) + " " + Quoted(m_out / "p_imported_1.bmp"), "p_imported_1.bmp", "the photograph"},
        {"render " + Quoted(pan) + " -o " + Quoted(pixelFile), "-o", "the pixel file"},
        {"render " + Quoted(pan) + " -o " + Quoted(m_out / "p_warped_1.bmp"), "-o", "the pixel file"},
        {"convert " + Quoted(photo) + " " + Quoted(hardlink), "hard.jpg", "the photograph"},
        // The same photograph twice, through links.
        {"stitch " + Quoted(photo) + " " + Quoted(symlink) + Focal() + out, "link.jpg", "photo.jpg"},
        {"stitch " + Quoted(hardlink) + " " + Quoted(photo) + Focal() + out, "photo.jpg", "hard.jpg"},
    };
    // Sizes and times are taken after all the preparation and before the first command, so that a
    // rewrite with identical contents would also show.
    const auto photoBytes = fs::file_size(photo), pixelBytes = fs::file_size(pixelFile);
    const auto photoTime = fs::last_write_time(photo), pixelTime = fs::last_write_time(pixelFile);
    for (auto& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        const size_t first = r.err.find(c.first), second = r.err.find(c.second);
        // Both positions are tested against npos before they are compared, because npos is the
        // largest size_t and a missing second text would otherwise count as coming later.
        EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << r.err;
    }
    EXPECT_EQ(fs::file_size(photo), photoBytes);
    EXPECT_EQ(fs::last_write_time(photo), photoTime);
    EXPECT_EQ(fs::file_size(pixelFile), pixelBytes);
    EXPECT_EQ(fs::last_write_time(pixelFile), pixelTime);
    EXPECT_FALSE(fs::exists(m_out / "new.tif"));
    // Writing a new file over the link's name would have left an ordinary file here, even with the
    // photograph itself unchanged.
    EXPECT_TRUE(fs::is_symlink(symlink));

    // Saving a project over itself is an ordinary save.
    EXPECT_EQ(RunCli("resave " + Quoted(pan) + " " + Quoted(pan)).status, 0);
    // render --image counts from 0: -2 is no image.
    EXPECT_EQ(RunCli("render " + Quoted(pan) + " --image -2 -o " + Quoted(m_out / "x.bmp")).status, 2);
}

TEST_F(CliStitchTest, WriteFailuresFailTheRunAndWriteNothing) {
    const fs::path pano = m_out / "pano.tif";
    // The report on a full disk.
    CliResult r = RunCli("stitch" + TwoViews() + Focal() + " -o " + Quoted(pano) + " --report /dev/full");
    // Every write to /dev/full fails as if the disk were full.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    // The panorama itself could have been written, but the outputs of a run stand or fall
    // together.
    EXPECT_FALSE(fs::exists(pano));
    // (A device or a pipe is written through: here the standard output, a pipe.)
    r = RunCli("stitch" + TwoViews() + Focal() + " -o " + Quoted(pano) + " --report /dev/stdout");
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole of stdout has to parse as one JSON text, so nothing else may be printed there
    // along with the report.
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    fs::remove(pano);

    // A project whose panorama file cannot be written is not saved, and the
    // panorama is not written either.
    const fs::path pan = m_out / "q.pan";
    // A file is first written under its name with a $ added. A directory of that name makes this
    // impossible, for root as well, which taking away write permission would not.
    fs::create_directory(m_out / "q_stitched_1.bmp$");   // in the way of the panorama's pixel file
    r = RunCli("stitch" + TwoViews() + Focal() + " -o " + Quoted(pano) + " --project " + Quoted(pan));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("q_stitched_1.bmp"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(pan));
    EXPECT_FALSE(fs::exists(pano));
    // The folder was empty before the test and pano.tif has been removed, so the directory made
    // above is the only entry allowed.
    for (const auto& entry : fs::directory_iterator(m_out))
        EXPECT_EQ(entry.path().filename(), "q_stitched_1.bmp$") << "left behind: " << entry.path();

    // Answers printed on a full standard output.
    const fs::path good = StitchProject();
    for (const std::string& args : {"info --json " + Quoted(good), "info " + Quoted(good),
                                    "focal" + TwoViews() + Focal(), std::string("--help")}) {
        // RunCli hands the text to a shell, so this redirection replaces the pipe for stdout only;
        // stderr is still captured for the check below.
        r = RunCli(args + " >/dev/full");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << args << ": " << r.err;
    }
}

// A full disk: the run fails with a message and what the outputs held
// before stays as it was, with no temporary left beside it.
TEST_F(CliStitchTest, AFullDiskKeepsThePreviousOutputs) {
    const fs::path disk = m_out / "disk";
    fs::create_directories(disk);
    if (std::system(("mount -t tmpfs -o size=512k tmpfs " + Quoted(disk) + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    // The destructor unmounts the folder however the test ends, including an early return from a
    // failed assertion. A file system left mounted would get in the way of the next run.
    struct Unmount {
        fs::path dir;
        ~Unmount() { std::system(("umount " + Quoted(dir)).c_str()); }
    } unmount{disk};
    const fs::path pano = disk / "pano.tif", report = disk / "r.json", pan = disk / "p.pan";
    // Each old content is a single word, because the check below reads it back with >>, which
    // stops at white space.
    for (const fs::path& p : {pano, report}) std::ofstream(p) << "previous";
    const fs::path filler = disk / "filler";
    // The first two cases must overrun the 512k with their own output, while the last finds the
    // disk already full. It has to stay last, because the filler is never removed and would take
    // the room from any case after it.
    struct { std::string args; bool bFilled; const char* named; } cases[] = {
        {"stitch" + Views() + Focal() + " -o " + Quoted(pano) + " --report " + Quoted(report), false, "pano.tif"},
        {"stitch" + TwoViews() + Focal() + " -o " + Quoted(m_out / "elsewhere.tif") + " --report " +
         Quoted(report) + " --project " + Quoted(pan), false, "p.pan"},
        // Not even the report fits.
        {"stitch" + TwoViews() + Focal() + " -o " + Quoted(m_out / "elsewhere.tif") + " --report " + Quoted(report),
         true, "r.json"},
    };
    for (auto& c : cases) {
        if (c.bFilled) {
            std::ofstream f(filler, std::ios::binary);
            const std::string block(4096, 'x');
            // The loop ends when a write fails, that is when no room is left; the block size only
            // sets how fast that happens.
            while (f.write(block.data(), std::streamsize(block.size()))) {
            }
        }
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        for (const fs::path& p : {pano, report}) {
            std::ifstream f(p);
            std::string text;
            f >> text;
            EXPECT_EQ(text, "previous") << p;
        }
        EXPECT_FALSE(fs::exists(pan));
        // This output lies outside the small disk and could be written, but it must not appear
        // when another output of the same run fails.
        EXPECT_FALSE(fs::exists(m_out / "elsewhere.tif"));
        // Besides the two old outputs only the filler may be there; a temporary of the failed run
        // would be reported by name.
        for (const auto& entry : fs::directory_iterator(disk))
            EXPECT_TRUE(entry.path() == pano || entry.path() == report || entry.path() == filler)
                << "left behind: " << entry.path();
    }
}

namespace {
// Runs the tool until it has begun writing output (whose temporary is made a
// pipe, read here), interrupts it as Ctrl-C does and returns its exit status.
int InterruptWhileWriting(const std::string& args, const fs::path& output) {
    // The tool writes to this name first, so a pipe placed here receives the output and shows when
    // writing begins.
    const fs::path temp = output.string() + "$";
    if (mkfifo(temp.c_str(), 0600) != 0) return -1;
    // Opened without blocking, the read end is ready at once although nobody writes yet. This
    // comes before the fork so that the tool finds a reader when it opens the pipe.
    const int fd = open(temp.c_str(), O_RDONLY | O_NONBLOCK);
    const pid_t pid = fork();
    if (pid == 0) {
        // exec replaces the shell by the tool, so pid is the tool itself: the signal goes straight
        // to it, and the status collected below is its own.
        execl("/bin/sh", "sh", "-c", ("exec " + CliPath() + " " + args + " 2>/dev/null").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    pollfd p = {fd, POLLIN, 0};
    // Readable data means that the tool is in the middle of writing. If nothing arrives within
    // 120000 milliseconds, two minutes, no signal is sent.
    if (poll(&p, 1, 120000) == 1 && (p.revents & POLLIN)) {
        kill(pid, SIGINT);
        // Back to blocking reads: without this, read would fail whenever the pipe was empty for a
        // moment, and the loop would stop too early.
        fcntl(fd, F_SETFL, 0);
        char buf[65536];
        // The pipe is emptied until its writer closes it, because a tool blocked on a full pipe
        // could not get as far as cancelling.
        while (read(fd, buf, sizeof buf) > 0) {
        }
    }
    close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    // A tool killed by the signal gives -1, so 130 can only come from an exit of its own.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
}  // namespace

TEST_F(CliStitchTest, CtrlCWhileWritingCancels) {
    const fs::path pan = StitchProject();
    const fs::path out = m_out / "out.bmp";
    for (const std::string& args : {"convert " + Quoted(View(1)) + " " + Quoted(out),
                                    "render " + Quoted(pan) + " --recompute -o " + Quoted(out)}) {
        // The recomputing render has more to do before it writes, but the signal waits for the
        // first output in both cases and so meets each of them while writing.
        EXPECT_EQ(InterruptWhileWriting(args, out), 130) << args;
        EXPECT_FALSE(fs::exists(out)) << args;
        // The temporary is the pipe made by the helper. It must be gone for the second round as
        // well, because mkfifo refuses a name that exists.
        EXPECT_FALSE(fs::exists(out.string() + "$")) << args;
    }
}

TEST_F(CliStitchTest, ResizeFitsInsideTheBox) {
    const fs::path out = m_out / "small.tif";
    // One box is wide and one is tall, so that the height and the width each get a turn as the
    // tight limit.
    struct { const char* box; int w, h; } cases[] = {{"300x50", 300, 50}, {"50x300", 50, 300}};
    for (auto& c : cases) {
        ASSERT_EQ(RunCli("stitch" + Views() + Focal() + " -o " + Quoted(out) + " --resize " + c.box).status, 0);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(ImageSize(out).c_str(), "%dx%d", &w, &h), 2) << c.box;
        EXPECT_LE(w, c.w) << c.box;
        EXPECT_LE(h, c.h) << c.box;
        // One side has to fill the box exactly, otherwise the picture was shrunk too far. A
        // panorama of 900x360 in the box 300x50 would be scaled by 50/360 to 125x50.
        EXPECT_TRUE(w == c.w || h == c.h) << c.box << ": " << w << "x" << h;
    }
}

TEST_F(CliStitchTest, AStitchThatCannotBeMadeSaysOnlyWhy) {
    const fs::path small = m_out / "small.jpg", out = m_out / "out.tif";
    // Half of 480x360 is 240x180, so this photograph can be read but does not match the size of
    // the other.
    ASSERT_EQ(std::system(("convert " + Quoted(View(2)) + " -resize 50% " + Quoted(small)).c_str()), 0);
    // Photographs that do not fit together fail the run with 1, while a size that cannot be used
    // is a refused request with 2.
    struct { std::string args; int status; const char* why; } cases[] = {
        {"stitch " + Quoted(View(1)) + " " + Quoted(small) + Focal() + " -o " + Quoted(out), 1,
         "Images must all be the same size."},
        {"stitch" + Views() + Focal() + " -o " + Quoted(out) + " --resize 1x1", 2, "--resize 1x1"},
    };
    for (auto& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        // The reason must stand alone, without a second message about the output that was
        // consequently not written.
        EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// An unusable TMPDIR (a missing folder, a file) is passed over for the
// standard folder by every command.
TEST_F(CliStitchTest, EveryCommandRunsWithAnUnusableTmpdir) {
    // The project is made before TMPDIR is changed, so a failure below belongs to the command
    // being tested.
    const fs::path pan = StitchProject();
    const fs::path file = m_out / "a-file";
    std::ofstream(file) << "x";
    // The first value names nothing at all, the second an ordinary file in which no temporary can
    // be created.
    for (const std::string& tmpdir : {(m_out / "missing").string(), file.string()}) {
        const std::string env = "TMPDIR=" + Quoted(tmpdir);
        // The outputs of the first round are still there in the second, so each command also has
        // to replace its own earlier result.
        const std::string commands[] = {
            "stitch" + TwoViews() + Focal() + " -o " + Quoted(m_out / "t.tif"),
            "focal" + TwoViews() + Focal(),
            "convert " + Quoted(View(1)) + " " + Quoted(m_out / "t.bmp"),
            "info " + Quoted(pan),
            "render " + Quoted(pan) + " -o " + Quoted(m_out / "r.bmp"),
            "resave " + Quoted(pan) + " " + Quoted(m_out / "copy.pan"),
        };
        for (const std::string& args : commands) {
            // RunCli puts the assignment in front of the command, so it holds for this one run and
            // leaves the environment of the test process alone.
            CliResult r = RunCli(args, env);
            EXPECT_EQ(r.status, 0) << env << " " << args << ": " << r.err;
        }
    }
}
