// libFuzzer target over the project's render path: any bytes read as a
// project, then its last working image computed (as the command-line tool's
// render does) when every image of the project is small. Photographs it
// names are missing and stand in light grey; nothing may crash, leak, take
// memory out of proportion or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/CImage.h"
#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "support/CScriptedHost.h"

namespace {
// Bound on what one input may compute: a small image, from small sources.
constexpr long long kMaxPixels = 1 << 20;

bool AllSmall(const CPanoramaDoc& doc) {
    for (const CImage* p : doc.m_allImages)
        if (p->m_nWidth < 0 || p->m_nHeight < 0 || (long long)p->m_nWidth * p->m_nHeight > kMaxPixels) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPanoramaDoc* pDoc = nullptr;
    static const std::vector<uint8_t> pristine = CPanoramaDoc().SnapshotSettings();
    if (!pDoc) pDoc = new CPanoramaDoc;
    // Memory as a small machine has it (well inside the run's cap): the
    // engine's size checks, not the cap, must stop what cannot be held.
    CAllocator::SetMemoryBytes(size_t(512) << 20);
    CScriptedHost host;
    CHost::Set(&host);
    {
        CPanoramaDoc& doc = *pDoc;
        doc.DeleteAllImages();
        doc.RestoreSettings(pristine);
        doc.m_colorCorrection.Reset();
        doc.m_strProjectDir.clear();
        doc.m_strAlternateDir.clear();
        doc.m_nFileVersion = -1;
        doc.m_pendingDeletes.clear();
        const std::string path = "/nonexistent-fuzz-folder/fuzz.pan";
        std::string reason;
        if (CProjectFile::ReadBytes(doc, path, std::vector<uint8_t>(data, data + size), reason) == CProjectFile::ok &&
            !doc.m_workingImages.empty() && AllSmall(doc)) {
            CImage* pImage = doc.m_workingImages.back();
            pImage->Update(0);
            unsigned sum = 0;
            for (int y = 0; y < pImage->m_nHeight; y++)
                if (const uint8_t* row = pImage->GetDisplayRow(y))
                    for (int x = 0; x < pImage->m_nWidth * 4; x++) sum += row[x];
            if (sum == 1) std::fputc(' ', stderr);
        }
        doc.DeleteAllImages();
    }
    CHost::Set(nullptr);
    return 0;
}
