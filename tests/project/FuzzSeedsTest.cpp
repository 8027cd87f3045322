// The committed fuzz seeds, among them the inputs that once found faults,
// go through the render path as the fuzz target takes them: read, then the
// last working image computed when the project's images are small.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "image/CImage.h"
#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "project/CVistaloomApp.h"
#include "support/CScriptedHost.h"

namespace fs = std::filesystem;

TEST(FuzzSeeds, EveryCommittedSeedReadsAndRendersWithoutFault) {
    CScriptedHost host;
    CHost::Set(&host);
    CAllocator::SetMemoryBytes(size_t(512) << 20);   // as the fuzz target has it
    int seeds = 0;
    for (const auto& e : fs::directory_iterator(fs::path(VISTALOOM_SOURCE_DIR) / "tests/fuzz/corpus")) {
        SCOPED_TRACE(e.path().filename().string());
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        CPanoramaDoc doc;
        std::string reason;
        seeds++;
        if (CProjectFile::ReadBytes(doc, "/nonexistent-seed-folder/seed.pan", bytes, reason) != CProjectFile::ok)
            continue;
        bool small = !doc.m_workingImages.empty();
        for (const CImage* p : doc.m_allImages)
            small = small && p->m_nWidth >= 0 && p->m_nHeight >= 0 && (long long)p->m_nWidth * p->m_nHeight <= 1 << 20;
        if (!small) continue;
        CImage* pImage = doc.m_workingImages.back();
        pImage->Update(0);
        for (int y = 0; y < pImage->m_nHeight; y++) pImage->GetDisplayRow(y);
        CVistaloomApp::Get()->m_nAbortRequest = 0;
    }
    CAllocator::SetMemoryBytes(0);
    CHost::Set(nullptr);
    EXPECT_GE(seeds, 6);
}
