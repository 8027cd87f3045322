/*
 * Keeps the project's image lists, settings and title in step as images come, go and move.
 * m_allImages registers the images, while the imported and working lists hold the same pointers in
 * their own order, so a removal has to clear all three lists and the remembered pointers before
 * the delete. Edits raise the modified flag, which may post an auto-save and tells the host, and
 * refresh the views. Changes to the correction or the pixel depth are passed to the images through
 * OnRecipeChanged.
 */
#include "project/CPanoramaDoc.h"

#include <algorithm>

#include "image/CImage.h"
#include "image/CPixelFileSearch.h"
#include "platform/CRemovalBatch.h"
#include "project/CProjectFile.h"
#include "stitch/CAlignableImage.h"

IMPLEMENT_SERIAL(CPanoramaDoc, CDocument, 13, true)

namespace {
bool Contains(const CImageList& list, const CImage* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

bool Erase(CImageList& list, const CImage* p) {
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

const char* const kProjectFilter = "Vistaloom Files (*.pan)|*.pan|All Files (*.*)|*.*||";
const char* const kSaveViewFilter =
    "TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|Windows BMP (*.bmp)|*.bmp|All files (*.*)|*.*||";
}  // namespace

CPanoramaDoc::CPanoramaDoc() { m_colorCorrection.BuildTables(); }

CPanoramaDoc::~CPanoramaDoc() { DeleteAllImages(); }

// Deletes the owned images, one at a time from the front: a panorama's
// destructor takes its elements out of m_allImages as it deletes them. An
// image that another listed image owns (a thumbnail) is left to its owner,
// and one already gone is skipped. Their swap files go together at the end.
void CPanoramaDoc::DeleteAllImages() {
    CRemovalBatch removals;
    m_importedImages.clear();
    m_workingImages.clear();
    m_pRecentImported = m_pPreviousImported = m_pCurrentImage = nullptr;
    std::vector<CObject*> owned;
    // Gathered before the first delete, while the listed images can still be asked what they own.
    for (CImage* p : m_allImages) CProjectFile::ListOwnedObjects(p, owned);
    while (!m_allImages.empty()) {
        CImage* p = m_allImages.front();
        m_allImages.erase(m_allImages.begin());
        // Looked up again on each round, since the previous delete may have taken other images
        // with it. p may already be freed, so it is only compared by address until it is found
        // among the live ones.
        const std::vector<CImage*>& live = CImage::LiveImages();
        if (std::find(owned.begin(), owned.end(), p) == owned.end() &&
            std::find(live.begin(), live.end(), p) != live.end())
            delete p;
    }
}

bool CPanoramaDoc::IsModified() { return m_bModified; }

void CPanoramaDoc::SetModifiedFlag(bool b) {
    m_bModified = b;
    // The window saves later, when it handles the request; the histogram
    // panel's refresh is the GUI's (it watches the same request).
    if (b && m_bAutoSave && !m_views.empty()) CHost::Get()->PostAutoSave(this);
    if (b) CHost::Get()->OnDocumentModified(this);
}

bool CPanoramaDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return false;
    m_allImages.clear();
    // An image can stand in both lists but must be deleted once, so they are merged without
    // duplicates. The document's lists and pointers are emptied before the deletes, so that a
    // destructor looking at them meets no freed image.
    CImageList owned;
    for (CImageList* l : {&m_importedImages, &m_workingImages})
        for (CImage* p : *l)
            if (!Contains(owned, p)) owned.push_back(p);
    m_importedImages.clear();
    m_workingImages.clear();
    m_pCurrentImage = m_pRecentImported = m_pPreviousImported = nullptr;
    for (CImage* p : owned) delete p;
    return true;
}

void CPanoramaDoc::AddImage(CImage* pImage, CImageList& list) {
    if (!Contains(list, pImage)) list.push_back(pImage);
    if (!Contains(m_allImages, pImage)) m_allImages.push_back(pImage);
    // An image registered in m_allImages alone does not count as a change to the project.
    if (&list != &m_allImages) SetModifiedFlag(true);
    UpdateAllViews(nullptr, 1, pImage);
}

void CPanoramaDoc::RemoveImage(CImage* pImage) {
    Erase(m_allImages, pImage);
    bool bImported = Erase(m_importedImages, pImage);
    bool bWorking = Erase(m_workingImages, pImage);
    if (bImported || bWorking) SetModifiedFlag(true);
    if (m_pRecentImported == pImage) m_pRecentImported = nullptr;
    if (m_pPreviousImported == pImage) m_pPreviousImported = nullptr;
    // A current image that is gone would be a dangling reference.
    if (m_pCurrentImage == pImage) m_pCurrentImage = nullptr;
    // The views are refreshed after the document has let go of the image and before it is freed;
    // the delete has to stay last.
    UpdateAllViews(nullptr, 0, nullptr);
    delete pImage;
}

void CPanoramaDoc::RemoveImages(const CImageList& list) {
    // Walks a copy, because the argument may be one of the document's own lists, which RemoveImage
    // shortens.
    for (CImage* p : CImageList(list)) RemoveImage(p);
}

void CPanoramaDoc::MoveImages(const CImageList& selection, CImage* pBefore, CImageList& list) {
    auto selected = [&selection](const CImage* p) { return Contains(selection, p); };
    // A selected anchor moves with the selection: insert before the first
    // unselected image that follows it.
    if (pBefore && selected(pBefore)) {
        auto it = std::find(list.begin(), list.end(), pBefore);
        pBefore = nullptr;
        for (; it != list.end(); ++it)
            if (!selected(*it)) { pBefore = *it; break; }
    }
    // Both parts keep the list's order, whatever the order of the selection. With A B C D E,
    // selection B and D and anchor B, the anchor becomes C, rest is A C E and the result A B D C
    // E. A null anchor, or one not in the list, puts the moved images at the end.
    CImageList moved, rest;
    for (CImage* p : list) (selected(p) ? moved : rest).push_back(p);
    auto at = pBefore ? std::find(rest.begin(), rest.end(), pBefore) : rest.end();
    rest.insert(at, moved.begin(), moved.end());
    list = rest;
    UpdateAllViews(nullptr, 0, nullptr);
    SetModifiedFlag(true);
}

void CPanoramaDoc::ApplyCorrectionPreview() {
    if (!m_bUse45BitPixels) {
        for (CImage* p : CImageList(m_allImages)) {
            // During a preview an image with a 48-bit store only has its display invalidated;
            // ApplyCorrection calls OnRecipeChanged on those too. With 45-bit pixels on, neither
            // method touches the images and only the views are told.
            if (p->Uses48BitStore())
                p->InvalidateDisplay();
            else
                p->OnRecipeChanged();
        }
    }
    UpdateAllViews(nullptr, 3, nullptr);
}

void CPanoramaDoc::ApplyCorrection() {
    if (!m_bUse45BitPixels)
        for (CImage* p : CImageList(m_allImages)) p->OnRecipeChanged();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CPanoramaDoc::RecomputeBackground() {
    // Depends on two settings, so it has to be called again after either changes; the background
    // is 0 only when both are on.
    m_wBackground = (m_colorCorrection.m_bNegative && m_bUse45BitPixels) ? 0 : 0xffff;
}

void CPanoramaDoc::OnProjectPropertiesConfirmed() {
    SetModifiedFlag(true);
    // The dialog's values wait in the m_bNew members until here; confirming without changing them
    // leaves the images and their gain ratios as they are.
    if (m_bNew45BitPixels != m_bUse45BitPixels || m_bNewColorToolDisabled != m_bColorToolDisabled) {
        for (CImage* p : CImageList(m_allImages)) p->OnRecipeChanged();
        // The measured exposure ratios belong to the old pixels.
        for (CImage* p : CImage::LiveImages())
            if (p->m_pDoc == this && p->IsKindOf(RUNTIME_CLASS(CAlignableImage)))
                static_cast<CAlignableImage*>(p)->m_fGainRatio = 0;
        m_bUse45BitPixels = m_bNew45BitPixels;
        m_bColorToolDisabled = m_bNewColorToolDisabled;
        UpdateAllViews(nullptr, 0, nullptr);
    }
    // Runs after the pending 45-bit value has been taken over, since the background is derived
    // from it.
    RecomputeBackground();
}

std::string CPanoramaDoc::MakeTitle() const {
    if (m_strNotes.empty()) return m_strBaseTitle;
    std::string title = m_strBaseTitle + " - ";
    for (char c : m_strNotes) {
        // Carriage returns are dropped so that a CR LF pair gives one separator: base title "Trip"
        // with notes "day 1", CR LF, "day 2" becomes "Trip - day 1 - day 2".
        if (c == '\n')
            title += " - ";
        else if (c != '\r')
            title += c;
    }
    return title;
}

void CPanoramaDoc::SetProjectNotes(const std::string& notes, int width, int height) {
    m_strNotes = notes;
    m_nNotesWidth = width;
    m_nNotesHeight = height;
    // MakeTitle reads m_strNotes, so the notes must be stored first.
    SetTitle(MakeTitle());
    SetModifiedFlag(true);
}

CFileDialogRequest CPanoramaDoc::GetProjectFileDialog(const std::string& initialName) const {
    CFileDialogRequest r;
    r.m_bSave = true;
    r.m_bOverwritePrompt = true;
    r.m_strDefaultExt = ".pan";
    r.m_strFilter = kProjectFilter;
    r.m_strInitialName = initialName;
    return r;
}

CFileDialogRequest CPanoramaDoc::GetImportDialog(const std::string& initialName) const {
    // Starts from the same request that ImportImages shows and adds only the initial name.
    CFileDialogRequest r = CPixelFileSearch::ImportDialog();
    r.m_strInitialName = initialName;
    return r;
}

CFileDialogRequest CPanoramaDoc::GetSaveViewDialog(const std::string& initialName) const {
    CFileDialogRequest r;
    r.m_bSave = true;
    r.m_strDefaultExt = ".tif";
    r.m_strFilter = kSaveViewFilter;
    r.m_strInitialName = initialName;
    return r;
}
