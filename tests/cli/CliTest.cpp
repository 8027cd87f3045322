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
    struct { const char* args; } cases[] = {{""}, {"nosuchcommand"}, {"convert"}, {"convert a"}};
    for (auto& c : cases) EXPECT_EQ(RunCli(c.args).status, 2) << c.args;
}

TEST_F(CliTest, ConvertWritesReadableFilesInEveryFormat) {
    std::string in = MakePicture("in.jpg");
    if (in.empty()) GTEST_SKIP() << "ImageMagick is not available";
    for (const char* ext : {"tif", "tiff", "jpg", "bmp"}) {
        std::string out = P(std::string("out.") + ext);
        ASSERT_EQ(RunCli("convert '" + in + "' '" + out + "' --rotate 1").status, 0) << ext;
        EXPECT_EQ(ImageSize(out), "48x64") << ext;   // a quarter turn swaps the sides
        EXPECT_FALSE(fs::exists(out + "$")) << "temporary file left behind";
    }
}

TEST_F(CliTest, ConvertRefusesBadInputWithoutWriting) {
    std::string in = MakePicture("in.bmp");
    if (in.empty()) GTEST_SKIP() << "ImageMagick is not available";
    std::ofstream(P("broken.jpg")) << "not a picture";
    CliResult r = RunCli("convert '" + P("broken.jpg") + "' '" + P("out.tif") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vistaloom-cli: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("out.tif")));

    r = RunCli("convert '" + in + "' '" + P("out.png") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("out.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("out.png")));

    EXPECT_EQ(RunCli("convert '" + P("missing.jpg") + "' '" + P("out.tif") + "'").status, 2);
    EXPECT_EQ(RunCli("convert '" + in + "' '" + P("out.tif") + "' --rotate 4").status, 2);
}
