/*
 * Saves a modified project after its command has ended. Live objects register in a static list,
 * where Of finds the one for a document; Post queues Handle on the busy gate, and Handle queues
 * itself again while the window has a request pending.
 */
#include "ui/CAutoSave.h"

#include <algorithm>
#include <vector>

#include "project/CPanoramaDoc.h"
#include "ui/CBusyGate.h"
#include "ui/CWaitCursor.h"

namespace {
std::vector<CAutoSave*>& All() {
    static std::vector<CAutoSave*> all;
    return all;
}
}  // namespace

CAutoSave::CAutoSave(CPanoramaDoc* pDoc, QObject* pWindow) : QObject(pWindow), m_pDoc(pDoc) {
    All().push_back(this);
}

CAutoSave::~CAutoSave() { All().erase(std::remove(All().begin(), All().end(), this), All().end()); }

void CAutoSave::Post(CDocument* pDoc) {
    if (CAutoSave* p = Of(pDoc)) CBusyGate::Get().Post(p, [p] { p->Handle(); });
}

CAutoSave* CAutoSave::Of(const CDocument* pDoc) {
    for (CAutoSave* p : All())
        if (p->m_pDoc == pDoc) return p;
    return nullptr;
}

void CAutoSave::Handle() {
    if (m_hasPendingRequest && m_hasPendingRequest()) {
        CBusyGate::Get().Post(this, [this] { Handle(); });
        return;
    }
    if (!m_pDoc->IsModified() || m_pDoc->GetPathName().empty()) return;
    CBusyGate::CGuard busy;
    bool ok;
    {
        // This scope ends the wait cursor before m_onSaved runs.
        CWaitCursor wait;
        ok = m_pDoc->AutoSave();
    }
    if (ok) m_nSaves++;
    // Called after a failed save too; m_nSaves counts successes.
    if (m_onSaved) m_onSaved();
}
