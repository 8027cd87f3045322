#include "platform/CDocument.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CObject)

bool CDocument::IsModified() { return m_bModified; }
void CDocument::SetModifiedFlag(bool bModified) { m_bModified = bModified; }
bool CDocument::OnNewDocument() { m_bModified = false; m_strPathName.clear(); return true; }
bool CDocument::OnOpenDocument(const std::string& path) { m_strPathName = path; return false; }
bool CDocument::OnSaveDocument(const std::string& path) { m_strPathName = path; return false; }

void CDocument::AddView(CView* pView) {
    if (std::find(m_views.begin(), m_views.end(), pView) == m_views.end()) m_views.push_back(pView);
}

void CDocument::RemoveView(CView* pView) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, CObject* pHint) {
    for (CView* v : std::vector<CView*>(m_views))
        if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
}
