/*
 * Runs the command-line program through RunCli and checks its exit status, its error text and the
 * files it leaves behind. SetUp gives m_dir a folder before each test, P builds paths inside it,
 * and MakePicture fills it with input made by an external tool. The tests that need a picture skip
 * themselves when none can be made. The expected statuses are 0 for success, 2 for a bad command
 * line, output type or missing input, and 1 for an input that exists but cannot be read as a
 * picture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CliRunner.h"

namespace fs = std::filesystem;

namespace {
class CliTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = FreshTestFolder(); }
    std::string P(const std::string& name) const { return (m_dir / name).string(); }
    // A small photograph-like test picture made by ImageMagick.
    std::string MakePicture(const std::string& name, const std::string& size = "64x48") {
        std::string path = P(name);
        std::string cmd = "convert -size " + size + " plasma:fractal -seed 7 '" + path + "' 2>/dev/null";
        // An empty path stands for failure, so callers must test for it before building a command
        // from it.
        if (std::system(cmd.c_str()) != 0) return "";
        return path;
    }
    fs::path m_dir;
};
}  // namespace

TEST_F(CliTest, VersionAndHelpSucceed) {
    EXPECT_EQ(RunCli("--version").status, 0);
    EXPECT_EQ(RunCli("--help").status, 0);
    EXPECT_EQ(RunCli("convert --help").status, 0);
}

TEST_F(CliTest, BadUsageExitsWithTwo) {
    // The last case names an input but no output, which counts as bad usage before the input
    // matters.
    struct { const char* args; } cases[] = {{""}, {"nosuchcommand"}, {"convert"}, {"convert a"}};
    for (auto& c : cases) EXPECT_EQ(RunCli(c.args).status, 2) << c.args;
}

TEST_F(CliTest, ConvertWritesReadableFilesInEveryFormat) {
    std::string in = MakePicture("in.jpg");
    if (in.empty()) GTEST_SKIP() << "ImageMagick is not available";
    for (const char* ext : {"tif", "tiff", "jpg", "bmp"}) {
        std::string out = P(std::string("out.") + ext);
        // ASSERT ends the test here, since the size check below needs the output to exist.
        ASSERT_EQ(RunCli("convert '" + in + "' '" + out + "' --rotate 1").status, 0) << ext;
        EXPECT_EQ(ImageSize(out), "48x64") << ext;   // a quarter turn swaps the sides
        EXPECT_FALSE(fs::exists(out + "$")) << "temporary file left behind";
    }
}

TEST_F(CliTest, ConvertRefusesBadInputWithoutWriting) {
    std::string in = MakePicture("in.bmp");
    if (in.empty()) GTEST_SKIP() << "ImageMagick is not available";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the program opens it.
    std::ofstream(P("broken.jpg")) << "not a picture";
    CliResult r = RunCli("convert '" + P("broken.jpg") + "' '" + P("out.tif") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vistaloom-cli: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("out.tif")));

    // The input is good here, so only the .png output name can cause the refusal.
    r = RunCli("convert '" + in + "' '" + P("out.png") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("out.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("out.png")));

    EXPECT_EQ(RunCli("convert '" + P("missing.jpg") + "' '" + P("out.tif") + "'").status, 2);
    EXPECT_EQ(RunCli("convert '" + in + "' '" + P("out.tif") + "' --rotate 4").status, 2);
}

// Outputs follow the engine's extension rule (.dib is a BMP, one trailing
// "$" is not part of the extension), and a 16-bit TIFF converted to .tiff
// keeps its 16 bits as an import would.
TEST_F(CliTest, ConvertFollowsTheExtensionRuleAndKeepsSixteenBits) {
    std::string in = MakePicture("in.jpg");
    if (in.empty()) GTEST_SKIP() << "ImageMagick is not available";
    const std::string in16 = P("in16.tif");
    ASSERT_EQ(std::system(("convert '" + in + "' -depth 16 '" + in16 + "'").c_str()), 0);
    struct Case { std::string in, out, format, depth; };
    // The last two cases share one 16-bit input: .tiff keeps depth 16, while .tif comes out at 8.
    const Case cases[] = {
        {in, "out.dib", "BMP3", "8"},
        {in, "out.DIB", "BMP3", "8"},
        {in, "x$.tiff$", "TIFF", "8"},
        {in, "y.jpg$", "JPEG", "8"},
        {in16, "deep.tiff", "TIFF", "16"},
        {in16, "flat.tif", "TIFF", "8"},
    };
    for (const Case& c : cases) {
        const std::string out = P(c.out);
        ASSERT_EQ(RunCli("convert '" + c.in + "' '" + out + "'").status, 0) << c.out;
        std::string cmd = "identify -format '%m %z' '" + out + "' > '" + P("what.txt") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.out;
        std::ifstream f(P("what.txt"));
        std::string format, depth;
        f >> format >> depth;
        EXPECT_EQ(format, c.format) << c.out;
        EXPECT_EQ(depth, c.depth) << c.out;
        // The four entries are in.jpg, in16.tif, what.txt and the current output, so each output
        // must be removed before the next case.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 4) << "a temporary file is left";
        fs::remove(out);
    }
}
