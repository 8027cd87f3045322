/*
 * Tests the recent file list, which holds at most four paths, newest first, and builds their
 * numbered menu texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CRecentFileList.h"

using Paths = std::vector<std::string>;

TEST(CRecentFileListTest, KeepsTheLastFourNewestFirstEachOnce) {
    CRecentFileList list;
    for (const char* p : {"/a.pan", "/b.pan", "/c.pan", "/d.pan", "/e.pan"}) list.Add(p);
    EXPECT_EQ(list.GetEntries(), (Paths{"/e.pan", "/d.pan", "/c.pan", "/b.pan"}));
    // A path already listed moves to the front, so nothing falls off the end.
    list.Add("/c.pan");
    EXPECT_EQ(list.GetEntries(), (Paths{"/c.pan", "/e.pan", "/d.pan", "/b.pan"}));
    list.Remove("/e.pan");
    EXPECT_EQ(list.GetEntries(), (Paths{"/c.pan", "/d.pan", "/b.pan"}));
    // Loaded from settings (newest first), empty keys skipped, duplicates once.
    CRecentFileList loaded({"/x.pan", "", "/y.pan", "/x.pan", "/z.pan", "/w.pan", "/v.pan"});
    EXPECT_EQ(loaded.GetEntries(), (Paths{"/x.pan", "/y.pan", "/z.pan", "/w.pan"}));
}

TEST(CRecentFileListTest, MenuTextsNumberAndShortenThePaths) {
    CRecentFileList list({"/home/ann/p&q.pan", "/home/ann/photos/2026/holiday/norway/fjord.pan", "rel.pan"});
    EXPECT_EQ(list.MenuText(0), "&1 /home/ann/p&&q.pan");
    EXPECT_EQ(list.MenuText(1), "&2 /home/.../2026/holiday/norway/fjord.pan");
    // The limit of 20 applies to the path without its "&2 " prefix: /home/.../fjord.pan has 19
    // characters, and keeping /norway as well would make 26.
    EXPECT_EQ(list.MenuText(1, 20), "&2 /home/.../fjord.pan");
    EXPECT_EQ(list.MenuText(2), "&3 rel.pan");
}
