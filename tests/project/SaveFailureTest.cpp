/*
 * Makes saves fail for real, by filling a tmpfs or by taking write access from the folder, and
 * checks that nothing on disk changes. The fixture gives every test its own folder and a document
 * that has already been saved once into it. A test then changes that document in memory, blocks
 * the disk, and hands a snapshot of the folder to the shared refusal check, which saves, compares
 * the bytes and reopens the project. The snapshot has to be taken after the disk is blocked and
 * before the save.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

namespace fs = std::filesystem;

// Saving into a full file system or a read-only folder: the user is told,
// the command-line tool fails, and the previous project and its files stay.

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const std::string& dir) {
    // Keyed by bare file name, so comparing two maps finds added, missing and altered files at
    // once; subfolders are skipped.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = Bytes(e.path().string());
    return files;
}

// Writes all four bytes of each pixel, so a width of 4 fills 16 bytes per row.
void Fill(CImage& img, int w, int h, uint8_t value) {
    img.SetWidth(w);
    img.SetHeight(h);
    for (int y = 0; y < h; y++) {
        uint8_t* row = img.GetDisplayRow(y);
        for (int x = 0; x < 4 * w; x++) row[x] = value;
    }
}

class SaveFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        CHost::Set(&m_host);
        m_dir = std::string(VISTALOOM_BINARY_DIR) + "/save_failure_test/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // Unmounting comes before the deletion, which a read-only mount would refuse. MNT_DETACH
        // works even while a file in the folder is still open, and m_doc is still alive here.
        if (m_bMounted) ::umount2(m_dir.c_str(), MNT_DETACH);
        // Without write permission on the folder its entries could not be deleted below.
        if (!m_strReadOnly.empty()) fs::permissions(m_strReadOnly, fs::perms::owner_all);
        CHost::Set(nullptr);
        fs::remove_all(m_dir);
    }

    // A tmpfs of kb kilobytes on the test's folder; false when this machine
    // does not let the test mount one.
    bool MountSmallDisk(int kb, std::string& why) {
        std::string options = "size=" + std::to_string(kb) + "k";
        if (::mount("tmpfs", m_dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
            return false;
        }
        m_bMounted = true;
        return true;
    }

    // The previous save: a copied photograph and an image whose pixels
    // exist only in their file (its photograph left the project).
    void SavePrevious(const std::string& project) {
        CImage photo;
        Fill(photo, 4, 4, 0x40);
        ASSERT_TRUE(photo.WriteFile((m_dir + "photo.bmp").c_str()));
        m_doc.m_bProjectSave[6] = false;
        CImage* a = new CImage;
        a->SetName("imported");
        a->SetDocument(&m_doc);
        ASSERT_TRUE(a->AttachFile((m_dir + "photo.bmp").c_str()));
        m_doc.AddImage(a, m_doc.m_importedImages);
        // Gets neither a source nor a recipe, so its pixels cannot be computed again. The pointer
        // is kept for the tests to change the pixels later.
        m_pDetached = new CImage;
        m_pDetached->SetName("trimmed");
        m_pDetached->SetDocument(&m_doc);
        Fill(*m_pDetached, 4, 4, 0x80);
        m_doc.AddImage(m_pDetached, m_doc.m_workingImages);
        ASSERT_TRUE(m_doc.SaveAs(project));
    }

    void ExpectRefused(const std::map<std::string, std::vector<uint8_t>>& before) {
        // Drops earlier messages so that the single one expected below belongs to this save.
        m_host.m_messages.clear();
        EXPECT_FALSE(m_doc.OnSaveDocument(m_doc.GetPathName()));
        ASSERT_EQ(m_host.m_messages.size(), 1u);
        EXPECT_NE(m_host.m_messages[0].text.find("The previous version of the project is unchanged."),
                  std::string::npos);
        EXPECT_EQ(Contents(m_dir), before);
        // A second document reads what is on disk: width 4 and 0x80 come from SavePrevious, while
        // m_doc may hold newer pixels in memory.
        CPanoramaDoc back;
        ASSERT_TRUE(back.OnOpenDocument(m_doc.GetPathName()));
        ASSERT_EQ(back.m_workingImages.size(), 1u);
        back.m_workingImages[0]->Update(0);
        EXPECT_EQ(back.m_workingImages[0]->GetWidth(), 4);
        EXPECT_EQ(back.m_workingImages[0]->GetDisplayRow(0)[0], 0x80);
    }

    CScriptedHost m_host;
    CPanoramaDoc m_doc;
    CImage* m_pDetached = nullptr;
    std::string m_dir, m_strReadOnly;
    bool m_bMounted = false;
};

TEST_F(SaveFailureTest, AFullDiskLeavesThePreviousSave) {
    std::string why;
    if (!MountSmallDisk(256, why)) GTEST_SKIP() << why;
    SavePrevious(m_dir + "alps.pan");
    // keepFree is the space in bytes left for the save. In the second case 120 x 120 pixels at
    // three bytes each need 43,200 bytes, more than the 20,480 left.
    struct Case { const char* name; bool bNewPixels; size_t keepFree; };
    const Case cases[] = {
        {"the project file does not fit", false, 0},
        {"pixels that exist nowhere else do not fit", true, 20 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_doc.m_strNotes = c.name;
        if (c.bNewPixels) {
            m_pDetached->FreeBuffers();
            m_pDetached->m_bDirty = false;
            Fill(*m_pDetached, 120, 120, 0x81);
            // With no file name left, the new pixels count as unsaved and the save has to write
            // them.
            m_pDetached->m_strPixelFile.clear();
        }
        // Fill the disk up to what the case leaves free.
        {
            std::ofstream filler(m_dir + "filler", std::ios::binary);
            std::vector<char> block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
                // Pushes the block to the disk so that the free space read next includes it.
                filler.flush();
                if (fs::space(m_dir).available <= c.keepFree) break;
            }
        }
        // The filler is closed by now and is part of the snapshot, so it must survive the refused
        // save too.
        ExpectRefused(Contents(m_dir));
        fs::remove(m_dir + "filler");
    }
}

TEST_F(SaveFailureTest, AReadOnlyFolderLeavesThePreviousSave) {
    SavePrevious(m_dir + "alps.pan");
    m_pDetached->FreeBuffers();
    m_pDetached->m_bDirty = false;
    Fill(*m_pDetached, 4, 4, 0x82);
    m_pDetached->m_strPixelFile.clear();
    m_doc.m_strNotes = "changed";
    // The bind takes two mount calls because MS_RDONLY has no effect on the first one, only on the
    // remount.
    if (::geteuid() == 0) {
        // Permissions do not stop root: a read-only bind of the folder does.
        if (::mount(m_dir.c_str(), m_dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, m_dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "a read-only folder cannot be made here: " << std::strerror(errno);
        m_bMounted = true;
    } else {
        // Read and execute still let the owner list the folder and open its files, but not create,
        // rename or delete any.
        fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
        m_strReadOnly = m_dir;
    }
    const auto before = Contents(m_dir);
    ExpectRefused(before);
    // The command-line tool says so and fails.
    const std::string cmd = std::string(VISTALOOM_BINARY_DIR) + "/vistaloom-cli resave '" + m_dir + "alps.pan' '" +
                            m_dir + "alps.pan' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The output is read to its end first, so the tool cannot block on a full pipe. pclose returns
    // a wait status, which needs WIFEXITED before the exit code means anything.
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("The previous version of the project is unchanged."), std::string::npos) << out;
    EXPECT_EQ(Contents(m_dir), before);
}

}  // namespace
