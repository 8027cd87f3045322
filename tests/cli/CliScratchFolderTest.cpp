#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The private folder of a stitch without --project: gone when the run ends,
// and folders that killed runs left behind go at the next start, while the
// folder of a run still going stays.

namespace {

int Names(const fs::path& dir, const std::string& prefix) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) n++;
    return n;
}

TEST(CliScratchFolder, StaleFoldersGoAndLiveOnesStay) {
    const fs::path dir = fs::path(VISTALOOM_BINARY_DIR) / "cli-test" / "scratch";
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    const fs::path stale = dir / "tmp" / "vistaloom-Kil1ed", live = dir / "tmp" / "vistaloom-Runnin";
    // Not a scratch folder: another program's, or holding what a stitch never writes.
    const fs::path other = dir / "tmp" / "vistaloom-test-1-0", foreign = dir / "tmp" / "vistaloom-Aa0Bb1";
    fs::create_directory(other);
    fs::create_directory(foreign);
    std::ofstream(foreign / "notes.txt") << "mine";
    for (const fs::path& p : {stale, live}) {
        fs::create_directory(p);
        std::ofstream(p / "stitch_trimmed_1$.bmp$") << "x";
        std::ofstream(p / ".stitch.pan.lock");
    }
    // Empty: one just made by a run about to lock it stays, an old one goes.
    const fs::path fresh = dir / "tmp" / "vistaloom-Fresh0", old = dir / "tmp" / "vistaloom-Old000";
    fs::create_directory(fresh);
    fs::create_directory(old);
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    int fd = ::open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);   // as a running stitch holds its folder
    // Two files that are not photographs: the stitch fails after making its folder.
    for (const char* name : {"a.bmp", "b.bmp"}) std::ofstream(dir / name) << "not a picture";
    const std::string cmd = "cd '" + dir.string() + "' && TMPDIR='" + (dir / "tmp").string() + "' " +
                            VISTALOOM_BINARY_DIR + "/vistaloom-cli stitch a.bmp b.bmp -o out.bmp >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(live / "stitch_trimmed_1$.bmp$"));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(foreign / "notes.txt"));
    EXPECT_EQ(Names(dir / "tmp", "vistaloom-"), 4);   // its own folder went too
    ::close(fd);
    fs::remove_all(dir);
}

}  // namespace
