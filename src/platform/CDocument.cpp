/*
 * Keeps a document's path, title and modified flag, and passes change notices to the attached
 * views, which it points to but never deletes.
 */
#include "platform/CDocument.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CObject)

bool CDocument::IsModified() { return m_bModified; }
void CDocument::SetModifiedFlag(bool bModified) { m_bModified = bModified; }
bool CDocument::OnNewDocument() { m_bModified = false; m_strPathName.clear(); return true; }
// The document class that has a file format overrides these.
bool CDocument::OnOpenDocument(const std::string&) { return false; }
bool CDocument::OnSaveDocument(const std::string&) { return false; }

void CDocument::AddView(CView* pView) {
    // A view listed twice would get each notice twice.
    if (std::find(m_views.begin(), m_views.end(), pView) == m_views.end()) m_views.push_back(pView);
}

void CDocument::RemoveView(CView* pView) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, CObject* pHint) {
    // Loops over a copy because OnUpdate may add or remove views, which would invalidate iterators
    // into m_views; a view removed meanwhile is still called.
    for (CView* v : std::vector<CView*>(m_views))
        if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
}

void CDocument::SetPathName(const std::string& path) {
    m_strPathName = path;
    size_t nSlash = path.find_last_of("/\\");
    // "a/b\c.x" gives "c.x".
    m_strTitle = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
}
