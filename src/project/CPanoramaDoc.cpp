#include "project/CPanoramaDoc.h"

#include <algorithm>

#include "image/CImage.h"

// Provisional: construction, destruction and the list operations, so that
// images can be tested inside a project; the full document comes with its own change.
IMPLEMENT_SERIAL(CPanoramaDoc, CDocument, 13, true)

CPanoramaDoc::CPanoramaDoc() { m_colorCorrection.BuildTables(); }

CPanoramaDoc::~CPanoramaDoc() {
    CImageList all = m_allImages;
    m_allImages.clear();
    for (CImage* p : all) delete p;
}

void CPanoramaDoc::Serialize(CArchive&) {}
bool CPanoramaDoc::IsModified() { return m_bModified; }
void CPanoramaDoc::SetModifiedFlag(bool b) { m_bModified = b; }
bool CPanoramaDoc::OnNewDocument() { return CDocument::OnNewDocument(); }
bool CPanoramaDoc::OnOpenDocument(const std::string& path) { return CDocument::OnOpenDocument(path); }
bool CPanoramaDoc::OnSaveDocument(const std::string& path) { return CDocument::OnSaveDocument(path); }
bool CPanoramaDoc::ArchiveSavesPixels(const CImage*) const { return false; }
bool CPanoramaDoc::ProjectSavesPixels(const CImage*) const { return false; }
void CPanoramaDoc::ApplyCorrectionPreview() {}
void CPanoramaDoc::ApplyCorrection() {}

void CPanoramaDoc::AddImage(CImage* pImage, CImageList& list) {
    if (std::find(list.begin(), list.end(), pImage) == list.end()) list.push_back(pImage);
    if (std::find(m_allImages.begin(), m_allImages.end(), pImage) == m_allImages.end())
        m_allImages.push_back(pImage);
    if (&list != &m_allImages) SetModifiedFlag(true);
    UpdateAllViews(nullptr, 1, pImage);
}

void CPanoramaDoc::RemoveImage(CImage* pImage) {
    auto erase = [pImage](CImageList& l) {
        auto it = std::find(l.begin(), l.end(), pImage);
        if (it == l.end()) return false;
        l.erase(it);
        return true;
    };
    erase(m_allImages);
    bool a = erase(m_importedImages);
    bool b = erase(m_workingImages);
    if (a || b) SetModifiedFlag(true);
    if (m_pRecentImported == pImage) m_pRecentImported = nullptr;
    if (m_pPreviousImported == pImage) m_pPreviousImported = nullptr;
    if (m_pCurrentImage == pImage) m_pCurrentImage = nullptr;
    UpdateAllViews(nullptr, 0, nullptr);
    delete pImage;
}

void CPanoramaDoc::RemoveImages(const CImageList& list) {
    for (CImage* p : CImageList(list)) RemoveImage(p);
}

void CPanoramaDoc::MoveImages(const CImageList&, CImage*, CImageList&) {}

void CPanoramaDoc::RecomputeBackground() {
    m_wBackground = (m_colorCorrection.m_bNegative && m_bUse45BitPixels) ? 0 : 0xffff;
}
