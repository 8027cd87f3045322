/*
 * Implements a rectangular decoration that owns two lists of further decorations and points to
 * three images and a panorama it does not delete. Copying clones the lists but shares those
 * pointers, and destruction frees the lists. HitTest picks an edge and stores the handle and
 * coordinates that later mouse moves work from, so it has to run before a drag. The ownership
 * callbacks at the end let the project file code list the owned decorations or detach them.
 */
#include "stitch/CSeam.h"
#include "platform/CFieldWriter.h"

#include <cstdlib>

#include "image/CImage.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "project/CProjectFile.h"
#include "stitch/CPanoramaImage.h"

IMPLEMENT_SERIAL(CSeam, CDecoration, 1, false)

namespace {
// Inclusive distance, so an edge at 100 is caught from 95 to 105.
constexpr int kGrip = 5;

void CloneList(const CDecorationList& from, CDecorationList& to) {
    for (const CDecoration* d : from) to.push_back(d ? d->Clone() : nullptr);
}

void DeleteList(CDecorationList& list) {
    for (CDecoration* d : list) delete d;
    list.clear();
}
}  // namespace

CSeam::CSeam(int x, int y, int cx, int cy) : CRectDecoration(x, y, cx, cy) {}

CSeam::CSeam(const CSeam& other)
    : CRectDecoration(other), m_pLeftImage(other.m_pLeftImage), m_pOwnerImage(other.m_pOwnerImage),
      m_pRightImage(other.m_pRightImage), m_pPanorama(other.m_pPanorama) {
    // Cloned, not shared: both destructors delete their entries, so shared ones would be freed
    // twice.
    CloneList(other.m_listFirst, m_listFirst);
    CloneList(other.m_listSecond, m_listSecond);
}

CSeam::~CSeam() {
    DeleteList(m_listFirst);
    DeleteList(m_listSecond);
}

CDecoration* CSeam::Clone() const { return new CSeam(*this); }

void CSeam::Serialize(CArchive& ar) {
    CDecoration::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObjectList(m_listFirst);
        ar.WriteObjectList(m_listSecond);
        ar.WriteObject(m_pLeftImage);
        ar.WriteObject(m_pPanorama);
        ar.WriteObject(m_pOwnerImage);
        ar.WriteObject(m_pRightImage);
        return;
    }
    // Reading replaces the contents, so entries already held are freed first.
    DeleteList(m_listFirst);
    DeleteList(m_listSecond);
    ar.ReadObjectList(m_listFirst, RUNTIME_CLASS(CDecoration));
    ar.ReadObjectList(m_listSecond, RUNTIME_CLASS(CDecoration));
    for (const CDecorationList* l : {&m_listFirst, &m_listSecond})
        for (const CDecoration* d : *l)
            if (!d) throw CArchiveException("A seam's list holds a null entry");
    // Same order as the writes above: left, panorama, owner, right. Changing one side alone would
    // mix up the pointers.
    m_pLeftImage = static_cast<CImage*>(ar.ReadObject(RUNTIME_CLASS(CImage)));
    m_pPanorama = static_cast<CPanoramaImage*>(ar.ReadObject(RUNTIME_CLASS(CPanoramaImage)));
    m_pOwnerImage = static_cast<CImage*>(ar.ReadObject(RUNTIME_CLASS(CImage)));
    m_pRightImage = static_cast<CImage*>(ar.ReadObject(RUNTIME_CLASS(CImage)));
}

CursorId CSeam::HitTest(int a, int b) {
    m_nHandle = 0;
    if (!m_bVisible || !m_bMovable) return kNoCursor;
    const int L = m_x, T = m_y, R = m_x + m_cx, B = m_y + m_cy;
    auto near = [](int p, int q) { return std::abs(p - q) <= kGrip; };
    // Tested before the sides, so near a corner but inside L..R this edge wins. When both edges
    // are near, the top is taken: T = 100, B = 108, b = 104 gives move 100, fix 108.
    if ((near(b, T) || near(b, B)) && L < a && a < R) {
        const int edge = near(b, T) ? T : B;
        m_nHandle = kCursorEdit;
        m_nMoveX = 0, m_nFixX = 0;
        m_nMoveY = edge, m_nFixY = edge == T ? B : T;
        return m_nHandle;
    }
    if (T < b && b < B && (near(a, L) || near(a, R))) {
        const int edge = near(a, L) ? L : R;
        m_nHandle = kCursorSizeWE;
        m_nMoveX = edge, m_nFixX = edge == L ? R : L;
        m_nMoveY = 0, m_nFixY = 0;
        return m_nHandle;
    }
    return kNoCursor;
}

CRect CSeam::GetBounds() const { return {m_x - 1, m_y - 1, m_x + m_cx + 1, m_y + m_cy + 1}; }

void CSeam::OnMouseMove(unsigned nFlags, int x, int y) {
    if (m_nHandle != kCursorEdit) {
        CRectDecoration::OnMouseMove(nFlags, x, y);
        return;
    }
    // The base class sees the vertical sizing handle only during this call; restoring the edit
    // handle makes the next move take this path again.
    m_nHandle = kCursorSizeNS;
    CRectDecoration::OnMouseMove(nFlags, x, y);
    m_nHandle = kCursorEdit;
}

namespace {
// A seam owns the decorations of its two lists.
void ListSeamOwned(const CObject* pObj, std::vector<CObject*>& owned) {
    const CSeam* p = static_cast<const CSeam*>(pObj);
    for (CDecoration* d : p->m_listFirst) if (d) owned.push_back(d);
    for (CDecoration* d : p->m_listSecond) if (d) owned.push_back(d);
}

void DisownSeam(CObject* pObj) {
    CSeam* p = static_cast<CSeam*>(pObj);
    // Cleared without deleting, so the destructor no longer frees these entries.
    p->m_listFirst.clear();
    p->m_listSecond.clear();
}

// Initialising this constant performs the registration; its value is not read here.
const bool s_seamOwnership = CProjectFile::RegisterOwnership(RUNTIME_CLASS(CSeam), ListSeamOwned, DisownSeam);
}  // namespace

void CSeam::Describe(CFieldWriter& w) const {
    CDecoration::Describe(w);
    w.List("m_listFirst", m_listFirst);
    w.List("m_listSecond", m_listSecond);
    w.Object("m_pLeftImage", m_pLeftImage);
    w.Object("m_pPanorama", m_pPanorama);
    w.Object("m_pOwnerImage", m_pOwnerImage);
    w.Object("m_pRightImage", m_pRightImage);
}
