/*
 * Checks how a help topic number becomes a page address: a map file found in one of the given
 * folders turns the number into a page name, and a topic without a usable page falls back to the
 * index. HelpFolder builds such a folder on disk, and Opened takes the place of the browser,
 * recording each address it is asked to open. The tests call SetUp again after changing the files,
 * before they ask for a topic.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CHelpSystem.h"

namespace fs = std::filesystem;

namespace {

// A program folder with a map and, optionally, its help folder and pages.
struct HelpFolder {
    explicit HelpFolder(const char* name) : dir(fs::path(testing::TempDir()) / name) {
        // Clears what an interrupted earlier run may have left under the same name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~HelpFolder() { fs::remove_all(dir); }
    void Map(const std::string& text) const { std::ofstream(dir / CHelpSystem::kMapName) << text; }
    void Page(const std::string& name) const {
        // The help folder appears only with the first page, so a HelpFolder with just a map has
        // none, which the test of the online address relies on.
        fs::create_directories(dir / "help");
        std::ofstream(dir / "help" / name) << "<html></html>";
    }
    std::string Url(const std::string& page) const { return "file://" + (dir / "help" / page).string(); }
    fs::path dir;
};

struct Opened {
    bool succeed = true;
    std::vector<std::string> urls;
    CHelpSystem::COpener Opener() {
        // Holds a pointer to this Opened and reads succeed at each call, so the Opened must
        // outlive the opener.
        return [this](const std::string& url) {
            urls.push_back(url);
            return succeed;
        };
    }
};

}  // namespace

TEST(CHelpSystemTest, TopicsOpenTheirPagesAndEverythingElseTheIndex) {
    HelpFolder folder("help-topics");
    // Odd spacing, capitals and a missing 0x must all be accepted: Trim_Corners leads to
    // trim_corners.html. The zz line holds no hexadecimal number and must not spoil the others.
    folder.Map("  Trim_Corners\t0x1807E  \nStitching 1801f\nbroken zz\nLong_Missing 0x99\n");
    for (const char* page : {"trim_corners.html", "stitching.html", "index.html"}) folder.Page(page);
    CHelpSystem help;
    // The first folder does not exist and must be passed over for the second.
    help.SetUp({(folder.dir / "nothing").string(), folder.dir.string()});
    EXPECT_EQ(help.GetMap(), (folder.dir / CHelpSystem::kMapName).string());
    EXPECT_EQ(help.GetBase(), "file://" + (folder.dir / "help").string() + "/");

    const struct {
        unsigned topic;
        const char* page;
    } cases[] = {
        {CHelpSystem::TopicForMode(4), "trim_corners.html"},   // corner trimming
        {0x1801F, "stitching.html"},                           // hexadecimal without "0x"
        {0x12345, "index.html"},                               // unknown topic
        {0x99, "index.html"},                                  // listed, page missing
        {CHelpSystem::kDefaultTopic, "index.html"},
    };
    for (const auto& c : cases) {
        Opened opened;
        EXPECT_TRUE(help.Show(c.topic, opened.Opener()));
        EXPECT_EQ(opened.urls, std::vector<std::string>{folder.Url(c.page)}) << std::hex << c.topic;
    }
    // The opener fails for the topic's page: the index is tried next.
    Opened failing;
    failing.succeed = false;
    EXPECT_FALSE(help.Show(0x1807E, failing.Opener()));
    EXPECT_EQ(failing.urls, (std::vector<std::string>{folder.Url("trim_corners.html"), folder.Url("index.html")}));
}

TEST(CHelpSystemTest, WithoutAMapOrItsPagesThereIsNoHelp) {
    HelpFolder folder("help-none");
    CHelpSystem help;
    help.SetUp({folder.dir.string()});
    EXPECT_EQ(help.GetMap(), "");
    EXPECT_EQ(help.GetBase(), "");
    Opened opened;
    EXPECT_FALSE(help.Show(0x1807E, opened.Opener()));
    EXPECT_TRUE(opened.urls.empty());

    // A map without its folder: the online address, or nothing without one.
    folder.Map("Trim_Corners 0x1807E\n");
    // The address serves as a plain prefix, to which the page name is appended.
    help.SetUp({folder.dir.string()}, "http://help.invalid/help/help.shtml?");
    EXPECT_EQ(help.GetBase(), "http://help.invalid/help/help.shtml?");
    EXPECT_TRUE(help.Show(0x1807E, opened.Opener()));
    EXPECT_EQ(opened.urls.back(), "http://help.invalid/help/help.shtml?trim_corners.html");
    // The online address of the previous SetUp must not linger.
    help.SetUp({folder.dir.string()});
    EXPECT_FALSE(help.Show(0x1807E, opened.Opener()));
    // The index is missing too.
    folder.Page("trim_corners.html");
    help.SetUp({folder.dir.string()});
    EXPECT_TRUE(help.Show(0x1807E, opened.Opener()));
    EXPECT_FALSE(help.Show(0x1234, opened.Opener()));
}

TEST(CHelpSystemTest, ModesWithoutATopicGiveTheDefault) {
    // 98430 is 0x1807E and 98335 is 0x1801F, the two topics whose own pages the first test opens.
    const unsigned expected[] = {0, 0, 0, 104, 98430, 98431, 98335, 106, 98377, 98321, 0};
    for (int mode = 0; mode <= 10; mode++) EXPECT_EQ(CHelpSystem::TopicForMode(mode), expected[mode]) << mode;
    EXPECT_EQ(CHelpSystem::TopicForMode(-1), CHelpSystem::kDefaultTopic);
}
