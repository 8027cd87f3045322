/*
 * Exercises the info and resave commands by running the tool as a separate process on projects
 * that the tests build in-process with CPanoramaDoc. The fixture installs a scripted host,
 * MakeProject writes photographs and a saved project into the running test's own folder, and the
 * tests then judge exit status, stderr, plain text or parsed JSON. An empty path from MakeProject
 * means that a photograph could not be made, so each test checks for it and skips before it runs
 * the tool.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

namespace fs = std::filesystem;

namespace {
class CliProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = FreshTestFolder();
        CHost::Set(&m_host);
    }
    // CHost::Set was given the address of a member of this fixture, so it has to be taken back
    // before the fixture is destroyed.
    void TearDown() override { CHost::Set(nullptr); }

    // A saved project with two imported photographs.
    std::string MakeProject(const std::vector<std::string>& names = {"a.bmp", "b.bmp"},
                            const std::string& file = "trip.pan") {
        std::string pan = (m_dir / file).string();
        CPanoramaDoc doc;
        doc.m_strNotes = "Alpes \xc3\xa9t\xc3\xa9";   // "Alpes été"
        doc.m_dFocalLength = 35;
        // Keep the photographs where they are (no copies, no thumbnail files).
        doc.m_bCopyImported = false;
        // Index 6 is the last of the seven flags that the info test counts in the JSON.
        doc.m_bProjectSave[6] = false;
        for (const std::string& name : names) {
            std::string path = (m_dir / name).string();
            // The BMP3 prefix and TrueColor fix the format as a 24-bit bitmap whatever the file is
            // called. The path stands in plain single quotes, so names given to MakeProject must
            // not contain a quote.
            if (std::system(("convert -size 40x30 gradient:red-blue -type TrueColor 'BMP3:" + path + "' 2>/dev/null").c_str()) != 0) return "";
            CImage* p = new CImage;
            // The info tests look for this name in the JSON and in the plain listing.
            p->SetName("imported");
            p->SetDocument(&doc);
            EXPECT_TRUE(p->AttachFile(path.c_str()));
            p->SetCorrection(&doc.m_colorCorrection);
            doc.AddImage(p, doc.m_importedImages);
        }
        EXPECT_TRUE(doc.SaveAs(pan));
        return pan;
    }

    fs::path m_dir;
    CScriptedHost m_host;
};
}  // namespace

TEST_F(CliProjectTest, InfoJsonListsSettingsAndImages) {
    std::string pan = MakeProject();
    if (pan.empty()) GTEST_SKIP() << "ImageMagick is not available";
    CliResult r = RunCli("info --json '" + pan + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["status"], "ok");
    EXPECT_EQ(j["m_nFileVersion"], 13);
    const auto& d = j["document"];
    EXPECT_EQ(d["m_strNotes"], "Alpes \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(d["m_dFocalLength"], 35.0);
    EXPECT_EQ(d["m_bProjectSave"].size(), 7u);
    EXPECT_EQ(d["m_dKernel"][2][2], 2.0);
    EXPECT_EQ(d["m_colorCorrection"]["m_bNegative"], false);
    ASSERT_EQ(d["m_importedImages"].size(), 2u);
    // The document part holds only labels; the image itself is found under its label in "objects".
    const auto& img = j["objects"][d["m_importedImages"][0].get<std::string>()];
    EXPECT_EQ(img["class"], "CImage");
    EXPECT_EQ(img["m_strName"], "imported");
    EXPECT_EQ(img["m_nWidth"], 40);
    EXPECT_EQ(img["m_nHeight"], 30);
    EXPECT_EQ(img["m_strPixelFile"], (m_dir / "a.bmp").string());
    // Two mentions of one object share a label.
    EXPECT_EQ(d["m_allImages"][0], d["m_importedImages"][0]);
}

// Names are bytes: ones that are not UTF-8 (here Latin-1) come out as U+FFFD
// in JSON that still parses, for the project and for a refusal alike.
TEST_F(CliProjectTest, InfoJsonReplacesBytesThatAreNotUtf8) {
    // The byte e9 would open a three-byte sequence in UTF-8, but a full stop follows it, and ff
    // never occurs in UTF-8. Each is therefore one invalid byte and becomes one U+FFFD, written ef
    // bf bd.
    std::string pan = MakeProject({"caf\xe9.bmp", "b.bmp"}, "trip\xff.pan");
    if (pan.empty()) GTEST_SKIP() << "ImageMagick is not available";
    CliResult r = RunCli("info --json '" + pan + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    const auto& d = j["document"];
    EXPECT_EQ(j["objects"][d["m_importedImages"][0].get<std::string>()]["m_strPixelFile"],
              (m_dir / "caf\xef\xbf\xbd.bmp").string());
    const std::string bad = (m_dir / "bad\xff.pan").string();
    std::ofstream(bad) << "not a project";
    r = RunCli("info --json '" + bad + "'");
    EXPECT_EQ(r.status, 1);
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["status"], "unreadable");
    EXPECT_NE(j["message"].get<std::string>().find("bad\xef\xbf\xbd.pan"), std::string::npos) << j["message"];
}

TEST_F(CliProjectTest, InfoReportsMissingFilesWithoutAsking) {
    std::string pan = MakeProject();
    if (pan.empty()) GTEST_SKIP() << "ImageMagick is not available";
    // The photograph goes only after the project was saved, so the project still refers to it. The
    // command has to warn on stderr, list the image on stdout all the same and exit with 0.
    fs::remove(m_dir / "b.bmp");
    CliResult r = RunCli("info '" + pan + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("missing file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("imported"), std::string::npos) << r.out;
}

TEST_F(CliProjectTest, ResaveRoundTripsAndRefusesDamagedFiles) {
    std::string pan = MakeProject();
    if (pan.empty()) GTEST_SKIP() << "ImageMagick is not available";
    std::string copy = (m_dir / "copy.pan").string();
    ASSERT_EQ(RunCli("resave '" + pan + "' '" + copy + "'").status, 0);
    CliResult a = RunCli("info --json '" + pan + "'");
    CliResult b = RunCli("info --json '" + copy + "'");
    auto ja = nlohmann::json::parse(a.out), jb = nlohmann::json::parse(b.out);
    ja["document"].erase("m_importedImages");
    EXPECT_EQ(ja["document"]["m_strNotes"], jb["document"]["m_strNotes"]);
    EXPECT_EQ(ja["objects"].size(), jb["objects"].size());

    // Damaged copies: cut short, a newer version, not a project at all.
    std::ifstream in(pan, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Bytes 4 to 7 are replaced by 0e 00 00 00, which is 14 in little-endian order, one above the
    // version 13 that info reports for a project just saved. The explicit length of 4 keeps the
    // zero bytes in the string.
    struct { const char* name; std::string content; const char* status; } cases[] = {
        {"cut.pan", bytes.substr(0, bytes.size() / 2), "unreadable"},
        {"newer.pan", bytes.substr(0, 4) + std::string("\x0e\x00\x00\x00", 4) + bytes.substr(8), "newer-version"},
        {"text.pan", "hello", "unreadable"},
    };
    // Both commands must refuse each file with status 1, but info still prints JSON that parses
    // and names the reason in its status field.
    for (auto& c : cases) {
        std::ofstream((m_dir / c.name).string(), std::ios::binary) << c.content;
        CliResult r = RunCli(std::string("info --json '") + (m_dir / c.name).string() + "'");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(nlohmann::json::parse(r.out)["status"], c.status) << c.name;
        EXPECT_EQ(RunCli(std::string("resave '") + (m_dir / c.name).string() + "' '" + copy + "'").status, 1)
            << c.name;
    }
    EXPECT_EQ(RunCli("info --json '" + (m_dir / "none.pan").string() + "'").status, 1);
}
