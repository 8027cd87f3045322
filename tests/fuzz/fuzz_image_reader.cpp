// libFuzzer target over one image reader (FUZZ_EXTENSION picks which): any
// bytes, read as a photograph is, into both stores and under a rotation,
// must give an image of its header's size or a refusal with a message,
// without a crash, a leak, an undefined operation or memory out of
// proportion to the input (the script caps the process's memory).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/CImage.h"
#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

namespace {
// A private file per process (parallel jobs), on a memory file system when there is one.
const std::string& InputPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/vistaloom-fuzz-" + std::to_string(getpid()) + "." FUZZ_EXTENSION;
    return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Reads the input as an imported photograph of doc, turned by rotation, and
// looks at every pixel it got.
void ReadAsPhotograph(CPanoramaDoc& doc, int rotation) {
    CImage* pImage = new CImage;
    pImage->SetName("imported");
    pImage->SetDocument(&doc);
    pImage->m_nRotation = rotation;
    if (!pImage->AttachFile(InputPath().c_str())) {
        delete pImage;
        return;
    }
    pImage->SetCorrection(&doc.m_colorCorrection);
    doc.AddImage(pImage, doc.m_importedImages);
    pImage->Update(0);
    const int w = pImage->m_nWidth, h = pImage->m_nHeight;
    if (w <= 0 || h <= 0) std::abort();
    unsigned sum = 0;
    for (int y = 0; y < h; y++) {
        if (const uint8_t* row = pImage->GetDisplayRow(y))
            for (int x = 0; x < w * 4; x++) sum += row[x];
        if (pImage->Uses48BitStore())
            if (const uint16_t* row = pImage->GetRow16(y))
                for (int x = 0; x < w * 3; x++) sum += row[x];
    }
    if (sum == 1) std::fputc(' ', stderr);   // keeps the loops
    doc.DeleteAllImages();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Documents are reused across inputs (their colour tables cost more than
    // reading most inputs): one keeping 8-bit pixels, one 45-bit.
    static CPanoramaDoc* pNarrow = new CPanoramaDoc;
    static CPanoramaDoc* pWide = [] {
        CPanoramaDoc* p = new CPanoramaDoc;
        p->m_bUse45BitPixels = true;
        return p;
    }();
    // Memory as a small machine has it (well inside the run's cap): the
    // engine's size checks, not the cap, must stop what cannot be held.
    CAllocator::SetMemoryBytes(size_t(512) << 20);
    if (!WriteInput(data, size)) return 0;
    CScriptedHost host;   // cancels every dialog, records every message
    CHost::Set(&host);
    ReadAsPhotograph(*pNarrow, 0);
    ReadAsPhotograph(*pWide, int(1 + size % 3));
    CHost::Set(nullptr);
    return 0;
}
