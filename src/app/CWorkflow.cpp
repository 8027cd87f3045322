/*
 * Runs the project's image commands: each derives images from given ones and adds them to the
 * working list, or recomputes images already there. Trimmed, cropped and enhanced images must
 * first pass Approve; until they are added to the document the method here holds the sole pointer
 * and deletes a refused one. Trimming passes its size along through the document: each image
 * starts from the trimmed size left there and writes its own back, so list order affects the
 * result. Re-stitching works in place and falls back on a saved copy when cancelled.
 */
#include "app/CWorkflow.h"

#include "image/CImage.h"
#include "imageops/CCropImage.h"
#include "imageops/CFilterImage.h"
#include "imageops/CResampledImage.h"
#include "project/CVistaloomApp.h"
#include "stitch/CPanoramaImage.h"

bool CWorkflow::TrimAsIs() {
    m_pDoc->m_nTrimTool = 0;
    return TrimAll(0);
}

bool CWorkflow::TrimCorners() {
    m_pDoc->m_nTrimTool = 3;
    return TrimAll(3);
}

// Replaces the working list by one trimmed image of every imported
// photograph, in import order; the first takes its size from its region and
// the project's trimmed size follows each one.
bool CWorkflow::TrimAll(int tool) {
    // A copy is passed, because the images to remove are those of the very list that shrinks
    // during the call.
    m_pDoc->RemoveImages(CImageList(m_pDoc->m_workingImages));
    // Cleared before the loop, or the first photograph would take over the size of an earlier
    // trim.
    m_pDoc->m_nTrimWidth = m_pDoc->m_nTrimHeight = 0;
    bool ok = true;
    for (CImage* pPhoto : CImageList(m_pDoc->m_importedImages)) {
        CCropImage* pTrimmed = CCropImage::CreateTrimmed(m_pDoc, pPhoto, tool);
        // A refused image is in no list yet, so it is deleted here and the loop goes on. With the
        // second of three photographs refused, the list gets the first and the third, the third
        // starts from the size of the first, and the result is false.
        if (!pTrimmed->Approve()) {
            delete pTrimmed;
            ok = false;
            continue;
        }
        m_pDoc->m_nTrimWidth = pTrimmed->m_nWidth;
        m_pDoc->m_nTrimHeight = pTrimmed->m_nHeight;
        m_pDoc->AddImage(pTrimmed, m_pDoc->m_workingImages);
    }
    // Done even when photographs were refused, since the former working images are gone in any
    // case.
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    return ok;
}

namespace {
// The size of an image's marked region (its own size when incomplete): a
// fixed-size rectangle of 0 x 0 would leave nothing of the photograph.
CSize RegionSize(const CCropImage* pTrimmed) {
    CDoublePoint corners[4];
    bool found[4] = {};
    // Corners 0, 1 and 3 are enough: 0 to 1 gives the width and 0 to 3 the height, so a missing
    // corner 2 does no harm.
    if (!pTrimmed->GetCorners(&pTrimmed->m_decorations, corners, found) || !found[0] || !found[1] || !found[3])
        return {pTrimmed->GetWidth(), pTrimmed->GetHeight()};
    // Adding 0.5 before the cut to int rounds a positive length to the nearest pixel: x from 10.2
    // to 110.9 is 100.7 and gives 101.
    return {int(corners[1].x - corners[0].x + 0.5), int(corners[3].y - corners[0].y + 0.5)};
}
}  // namespace

// Zeroing the size makes the loop in ApplyTrimmingSettings measure the first image's region when
// the tool is 2; the images after it find the size that one left.
void CWorkflow::RetrimWorkingImages(int tool) {
    m_pDoc->m_nTrimWidth = m_pDoc->m_nTrimHeight = 0;
    ApplyTrimmingSettings(tool);
}

void CWorkflow::ApplyTrimmingSettings(int tool) {
    CPanoramaDoc& doc = *m_pDoc;
    for (CImage* p : CImageList(doc.m_workingImages)) {
        auto* pTrimmed = dynamic_cast<CCropImage*>(p);
        // The class alone does not tell, since Crop makes CCropImage objects too; the name has to
        // match as well.
        if (!pTrimmed || pTrimmed->GetName() != "trimmed") continue;
        pTrimmed->SetName("trimmed");
        pTrimmed->SetDocument(m_pDoc);
        pTrimmed->SetTrimmedSize(doc.m_nTrimWidth, doc.m_nTrimHeight);
        pTrimmed->SetEdges(doc.m_nTrimLeft, doc.m_nTrimRight, doc.m_nTrimTop, doc.m_nTrimBottom);
        CSize size{doc.m_nTrimWidth, doc.m_nTrimHeight};
        // Only tool 2 replaces an empty size by the region; any other tool is handed the project's
        // size even when it is 0 x 0.
        if (tool == 2 && (size.cx == 0 || size.cy == 0)) size = RegionSize(pTrimmed);
        pTrimmed->SetTool(nullptr, tool, size.cx, size.cy);
        pTrimmed->SetCorrection(&doc.m_colorCorrection);
        pTrimmed->OnRecipeChanged();
        pTrimmed->ApplyOwnDecorations();
        // Read back only after the new recipe and decorations are in place; the next image in the
        // list starts from these values.
        doc.m_nTrimWidth = pTrimmed->GetWidth();
        doc.m_nTrimHeight = pTrimmed->GetHeight();
    }
}

const char* CWorkflow::Restitch(CPanoramaImage* pPanorama, bool& bCancelled) {
    bCancelled = false;
    // The engine leaves a cancelled stitch half done (seams and fine tuning
    // gone, some pairs aligned anew, perhaps a new chain): a copy taken
    // first is what the panorama goes back to.
    CPanoramaImage saved;
    saved.CopyFrom(pPanorama);
    pPanorama->PropagateRecipeChange();
    const char* problem = pPanorama->Restitch();
    // The abort request is looked at before the message, so a cancelled stitch reports no problem.
    // Callers must test bCancelled before they take null for success.
    if (CVistaloomApp::Get()->m_nAbortRequest != 0) {
        bCancelled = true;
        pPanorama->CopyFrom(&saved);
        return nullptr;
    }
    return problem;
}

CPanoramaImage* CWorkflow::Stitch(const CImageList& images) {
    CPanoramaImage* pPanorama = m_pDoc->Stitch(images);
    if (pPanorama) m_pDoc->SetModifiedFlag(true);
    return pPanorama;
}

CImage* CWorkflow::Crop(CImage* pImage, int left, int top, int right, int bottom) {
    CRect rect{left, top, right, bottom};
    CCropImage* pCropped = CCropImage::CreateCropped(m_pDoc, pImage, rect);
    if (!pCropped->Approve()) {
        delete pCropped;
        return nullptr;
    }
    m_pDoc->AddImage(pCropped, m_pDoc->m_workingImages);
    return pCropped;
}

CImage* CWorkflow::Enhance(CImage* pImage) {
    CFilterImage* pEnhanced = CFilterImage::CreateEnhanced(m_pDoc, pImage);
    if (!pEnhanced->Approve()) {
        delete pEnhanced;
        return nullptr;
    }
    m_pDoc->AddImage(pEnhanced, m_pDoc->m_workingImages);
    // Reached only by an approved image, so a refused enhancement does not touch the stored
    // defaults.
    pEnhanced->StoreDefaults(m_pDoc);
    return pEnhanced;
}

CImage* CWorkflow::Resize(CImage* pImage, int width, int height, int aspect) {
    // Written to the project first, because MakeResized takes its settings from there and not from
    // arguments. They stay as the project's settings afterwards.
    m_pDoc->m_nResizeWidth = width;
    m_pDoc->m_nResizeHeight = height;
    m_pDoc->m_nResizeAspect = aspect;
    CResampledImage* pResized = MakeResized(pImage);
    m_pDoc->AddImage(pResized, m_pDoc->m_workingImages);
    return pResized;
}

// The caller holds the sole pointer until it adds the image to a list, as Resize does.
CResampledImage* CWorkflow::MakeResized(CImage* pImage) {
    CPanoramaDoc& doc = *m_pDoc;
    auto* pResized = new CResampledImage(pImage, doc.m_nResizeWidth, doc.m_nResizeHeight, true, doc.m_nResizeAspect,
                                         "resized", 0, 0);
    pResized->SetDocument(m_pDoc);
    pResized->SetCorrection(&doc.m_colorCorrection);
    return pResized;
}

void CWorkflow::ImproveQuality(CImage* pImage) {
    pImage->Update(1);
    // The thumbnail is an image of its own and may be null; it is told of the change before the
    // views are asked to update.
    if (pImage->m_pThumbnail) pImage->m_pThumbnail->OnRecipeChanged();
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

bool CWorkflow::SaveView(CImage* pImage, const std::string& path) { return pImage->WriteFile(path.c_str()); }
