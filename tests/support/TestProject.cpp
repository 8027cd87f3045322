/*
 * Builds and tears down the surroundings a test needs, and paints images from a per-pixel
 * function. The host is installed before the document is created and withdrawn only after it is
 * deleted. A temporary folder exists only once a path has been asked for.
 */
#include "support/TestProject.h"

#include <atomic>
#include <filesystem>
#include <unistd.h>

CTestProject::CTestProject() {
    CHost::Set(&m_host);
    m_pDoc = new CPanoramaDoc;
}

CTestProject::~CTestProject() {
    delete m_pDoc;
    CHost::Set(nullptr);
    if (!m_strTempDir.empty()) {
        // With ec, a failed removal is reported there instead of thrown; an exception leaving a
        // destructor would end the test run.
        std::error_code ec;
        std::filesystem::remove_all(m_strTempDir, ec);
    }
}

const std::string& CTestProject::TempDir() {
    if (m_strTempDir.empty()) {
        static std::atomic<int> s_counter{0};
        // The process id separates test programs running in parallel, the counter separates
        // projects within one.
        auto dir = std::filesystem::temp_directory_path() /
                   ("vistaloom-test-" + std::to_string(getpid()) + "-" + std::to_string(s_counter++));
        std::filesystem::create_directories(dir);
        m_strTempDir = dir.string();
    }
    return m_strTempDir;
}

std::string CTestProject::SetProjectPath(const std::string& fileName) {
    std::string path = (std::filesystem::path(TempDir()) / fileName).string();
    m_pDoc->SetPathName(path);
    return path;
}

void FillImage16(CImage* pImage, int width, int height, const PixelFn16& f) {
    pImage->SetWidth(width);
    pImage->SetHeight(height);
    for (int y = 0; y < height; y++) {
        uint16_t* row = pImage->GetRow16(y);
        // A failed assertion returns from this function only; the caller carries on.
        ASSERT_NE(row, nullptr);
        // Three values per pixel: x = 2, k = 1 lands in row[7].
        for (int x = 0; x < width; x++)
            for (int k = 0; k < 3; k++) row[x * 3 + k] = f(x, y, k);
    }
}

void FillImage8(CImage* pImage, int width, int height, const PixelFn8& f) {
    pImage->SetWidth(width);
    pImage->SetHeight(height);
    for (int y = 0; y < height; y++) {
        uint8_t* row = pImage->GetDisplayRow(y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < width; x++) {
            // Four bytes per pixel: x = 2, k = 1 lands in row[9], and row[11] is zeroed.
            for (int k = 0; k < 3; k++) row[x * 4 + k] = f(x, y, k);
            row[x * 4 + 3] = 0;
        }
    }
}
