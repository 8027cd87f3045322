/*
 * After photographs have been appended, lets the project's first one set the lens, then compares
 * each new photograph's colour profile with the first one's and shows a single message naming
 * those that differ.
 */
#include "project/CImportMetadata.h"

#include <string>

#include "image/CImage.h"
#include "image/CImageMetadata.h"
#include "image/CImageReader.h"
#include "platform/CHost.h"
#include "project/CLensFromExif.h"
#include "project/CPanoramaDoc.h"

namespace {
constexpr size_t kNamesShown = 5;
}

void CImportMetadata::AfterImport(CPanoramaDoc* pDoc, size_t first) {
    const CImageList& imported = pDoc->m_importedImages;
    if (first >= imported.size()) return;
    if (first == 0) CLensFromExif::ApplyAtFirstImport(pDoc, imported.front());
    const CColorProfile& kept = CImageMetadata::OfPhotograph(imported.front()).m_profile;
    std::string others;
    size_t count = 0;
    // At the first import index 0 is the reference itself, so comparing starts at 1. Later batches
    // are compared with image 0 too, not with each other.
    for (size_t k = first == 0 ? 1 : first; k < imported.size(); k++) {
        if (CImageMetadata::OfPhotograph(imported[k]).m_profile == kept) continue;
        if (++count <= kNamesShown) others += (others.empty() ? "" : ", ") + FileNameOf(imported[k]->m_strPixelFile);
    }
    if (count == 0) return;
    // With 7 differing files, five are named and " and 2 more" follows.
    if (count > kNamesShown) others += " and " + std::to_string(count - kNamesShown) + " more";
    CHost::Get()->ShowInformation("The photographs' colour profiles differ: saved images carry the first one's (" +
                                  FileNameOf(imported.front()->m_strPixelFile) + "), not those of " + others + ".");
}
