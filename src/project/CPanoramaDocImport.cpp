#include <algorithm>

#include "image/CImage.h"
#include "image/CPixelFileSearch.h"
#include "platform/CHost.h"
#include "project/CImportMetadata.h"
#include "project/CPanoramaDoc.h"

// Importing photographs.

namespace {
// The first photograph of a project decides its pixel depth: 16-bit files
// turn "Use 45-bit pixels" and the colour tool on, anything else off.
void ApplyFirstImportRule(CPanoramaDoc* pDoc, const CImage* pImage) {
    const bool wide = pImage->m_bFile16Bit;
    pDoc->m_bUse45BitPixels = pDoc->m_bNew45BitPixels = wide;
    pDoc->m_bColorToolDisabled = pDoc->m_bNewColorToolDisabled = !wide;
    pDoc->RecomputeBackground();
}
}  // namespace

void CPanoramaDoc::ImportImages() {
    std::vector<std::string> paths;
    if (CHost::Get()->FileDialog(CPixelFileSearch::ImportDialog(), paths)) {
        // Plain byte order of the whole path: "10.jpg" before "2.jpg", upper case first.
        std::sort(paths.begin(), paths.end());
        const size_t before = m_importedImages.size();
        for (const std::string& path : paths) {
            CImage* pImage = new CImage;
            pImage->SetName("imported");
            pImage->SetDocument(this);
            if (!pImage->AttachFile(path.c_str())) {
                // Unreadable, and not replaced by the user: an image without
                // pixels or size would only stand in the way.
                delete pImage;
                continue;
            }
            pImage->SetCorrection(&m_colorCorrection);
            if (m_importedImages.empty()) ApplyFirstImportRule(this, pImage);
            AddImage(pImage, m_importedImages);
        }
        CImportMetadata::AfterImport(this, before);
        SetCurrentImage(m_importedImages.empty() ? nullptr : m_importedImages.back());
    }
    UpdateAllViews(nullptr, 0, nullptr);
    SetModifiedFlag(true);
}
