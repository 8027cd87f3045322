#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

namespace fs = std::filesystem;

// A save killed at any of its file operations leaves a project that opens
// with the pixels of either the previous save or the new one, never a mix,
// and the next save leaves no "$" file behind.

namespace {

int s_nStepsLeft = 0;
void KillAtStep() {
    if (--s_nStepsLeft == 0) ::kill(::getpid(), SIGKILL);
}

// Gives a loaded or new derived image pixels of one value, as a recomputed
// recipe would.
void SetPixels(CImage& img, int w, int h, uint8_t value) {
    img.FreeBuffers();
    img.m_bDirty = false;
    img.SetWidth(w);
    img.SetHeight(h);
    for (int y = 0; y < h; y++) {
        uint8_t* row = img.GetDisplayRow(y);
        for (int x = 0; x < w; x++) row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value, row[4 * x + 3] = 0;
    }
}

CImage* Derived(CPanoramaDoc& doc, CImage* pSource, int w, int h, uint8_t value) {
    CImage* p = new CImage;
    p->SetName("trimmed");
    p->SetDocument(&doc);
    p->SetCorrection(&doc.m_colorCorrection);
    p->m_pSource = pSource;
    p->m_bHasRecipe = true;
    p->m_bRotatable = false;
    SetPixels(*p, w, h, value);
    doc.AddImage(p, doc.m_workingImages);
    return p;
}

// The previous save: a copied photograph and two trimmed images with files.
void MakePreviousSave(const std::string& dir, const std::string& project) {
    CImage photo;
    SetPixels(photo, 4, 4, 0x40);
    ASSERT_TRUE(photo.WriteFile((dir + "photo.bmp").c_str()));
    CPanoramaDoc doc;
    CImage* a = new CImage;
    a->SetName("imported");
    a->SetDocument(&doc);
    ASSERT_TRUE(a->AttachFile((dir + "photo.bmp").c_str()));
    doc.AddImage(a, doc.m_importedImages);
    Derived(doc, a, 3, 2, 0x80);
    Derived(doc, a, 2, 2, 0x90);
    ASSERT_TRUE(doc.SaveAs(project));
}

// The new save, in a child killed at its step-th file operation: both
// images recomputed with other pixels, reordered, and a third one added.
[[noreturn]] void SaveAgainAndDieAt(const std::string& project, int step) {
    CScriptedHost host;
    CHost::Set(&host);
    CPanoramaDoc doc;
    if (!doc.OnOpenDocument(project)) ::_exit(3);
    CImage* t1 = doc.m_workingImages[0];
    CImage* t2 = doc.m_workingImages[1];
    for (CImage* t : {t1, t2}) t->DiscardPixelFile();
    SetPixels(*t1, 3, 2, 0x81);
    SetPixels(*t2, 2, 2, 0x91);
    doc.MoveImages({t2}, t1, doc.m_workingImages);
    Derived(doc, doc.m_importedImages[0], 2, 1, 0xA1);
    s_nStepsLeft = step;
    CGeneratedFiles::s_pfnBeforeStep = KillAtStep;
    ::_exit(doc.OnSaveDocument(project) ? 0 : 4);
}

struct Seen { int w, h; uint8_t value; };

// The working images' sizes and pixels as the project on disk gives them.
std::vector<Seen> Open(CPanoramaDoc& doc, const std::string& project) {
    std::vector<Seen> seen;
    if (!doc.OnOpenDocument(project)) return seen;
    for (CImage* p : doc.m_workingImages) {
        EXPECT_FALSE(p->m_strPixelFile.empty()) << "a pixel file of the project was lost";
        p->Update(0);
        const uint8_t* row = p->GetDisplayRow(0);
        seen.push_back({p->GetWidth(), p->GetHeight(), row ? row[0] : uint8_t(0)});
    }
    return seen;
}

bool operator==(const Seen& a, const Seen& b) { return a.w == b.w && a.h == b.h && a.value == b.value; }

TEST(SaveCrashTest, AKilledSaveLeavesThePreviousOrTheNewSave) {
    const std::string root = std::string(VISTALOOM_BINARY_DIR) + "/save_crash_test/";
    const std::string snapshot = root + "previous/", dir = root + "work/";
    fs::remove_all(root);
    fs::create_directories(snapshot);
    CScriptedHost host;
    CHost::Set(&host);
    MakePreviousSave(snapshot, snapshot + "alps.pan");
    const std::vector<Seen> previous = {{3, 2, 0x80}, {2, 2, 0x90}};
    const std::vector<Seen> next = {{2, 2, 0x91}, {3, 2, 0x81}, {2, 1, 0xA1}};
    int nPrevious = 0, nNext = 0;
    bool bCompleted = false;
    for (int step = 1; step < 200 && !bCompleted; step++) {
        fs::remove_all(dir);
        fs::copy(snapshot, dir, fs::copy_options::recursive);
        // Names inside the project are absolute: the copy points at itself.
        const std::string project = dir + "alps.pan";
        {
            CPanoramaDoc moved;
            ASSERT_TRUE(moved.OnOpenDocument(project));
            ASSERT_TRUE(moved.OnSaveDocument(project));
        }
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) SaveAgainAndDieAt(project, step);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        bCompleted = WIFEXITED(status);
        if (bCompleted) EXPECT_EQ(WEXITSTATUS(status), 0);
        else ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << step;

        CPanoramaDoc doc;
        std::vector<Seen> seen = Open(doc, project);
        if (seen == previous) nPrevious++;
        else if (seen == next) nNext++;
        else ADD_FAILURE() << "killed at step " << step << ": a mix of two saves (" << seen.size() << " images)";
        EXPECT_TRUE(host.m_messages.empty()) << "step " << step << ": " << host.m_messages[0].text;
        host.m_messages.clear();
        ASSERT_TRUE(doc.OnSaveDocument(project));
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_NE(name.back(), '$') << "step " << step << " left " << name;
        }
    }
    EXPECT_TRUE(bCompleted);
    EXPECT_GT(nPrevious, 3);
    EXPECT_GT(nNext, 0);
    CHost::Set(nullptr);
    fs::remove_all(root);
}

}  // namespace
