/*
 * Holds the dialog's fields as text between loading a project and writing it back. Open takes the
 * project's numbers as a baseline and fills the texts, edge edits may derive new sizes from that
 * baseline, and OK parses every field before it writes any. Open must come first, since the
 * baseline is zero until then.
 */
#include "imageops/CTrimmingProperties.h"

#include <algorithm>
#include <climits>

#include "platform/CHost.h"
#include "platform/CRangeCheck.h"
#include "project/CPanoramaDoc.h"

namespace {

// A field as the dialog framework reads it: refused with its message.
bool ReadField(const std::string& text, int lo, int hi, int& out) {
    std::string message;
    if (CRangeCheck(lo, hi).Check(text, out, message)) return true;
    CHost::Get()->MessageBox(message, "Vistaloom", EMessageIcon::Warning, EMessageButtons::OK);
    return false;
}

}  // namespace

// With size 800, old edges 10 and 20 and new edges 15 and 20, the result is 795. The sum is formed
// in 64 bits because int arithmetic could overflow before the clamp.
int CTrimmingProperties::KeepUntrimmed(int size, int oldA, int oldB, int newA, int newB) {
    long long v = (long long)size + oldA + oldB - newA - newB;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void CTrimmingProperties::Open(const CPanoramaDoc& doc) {
    m_nProjectWidth = doc.m_nTrimWidth;
    m_nProjectHeight = doc.m_nTrimHeight;
    m_nProjectEdge[kTop] = doc.m_nTrimTop;
    m_nProjectEdge[kLeft] = doc.m_nTrimLeft;
    m_nProjectEdge[kRight] = doc.m_nTrimRight;
    m_nProjectEdge[kBottom] = doc.m_nTrimBottom;
    m_strWidth = std::to_string(m_nProjectWidth);
    m_strHeight = std::to_string(m_nProjectHeight);
    for (int i = 0; i < 4; i++) m_strEdge[i] = std::to_string(m_nProjectEdge[i]);
    m_nButton = 0;
    for (int i = 0; i < 3; i++)
        if (s_tools[i] == doc.m_nTrimTool) m_nButton = i;
    m_bSizeTyped = false;   // showing the fields is not typing
}

void CTrimmingProperties::EditWidth(const std::string& text) {
    m_strWidth = text;
    m_bSizeTyped = true;
}

void CTrimmingProperties::EditHeight(const std::string& text) {
    m_strHeight = text;
    m_bSizeTyped = true;
}

bool CTrimmingProperties::Read(CValues& v) const {
    if (!ReadField(m_strWidth, 0, s_nMaxSize, v.width)) return false;
    if (!ReadField(m_strHeight, 0, s_nMaxSize, v.height)) return false;
    static const EEdge order[4] = {kTop, kLeft, kRight, kBottom};
    for (EEdge e : order)
        if (!ReadField(m_strEdge[e], -s_nMaxEdge, s_nMaxEdge, v.edge[e])) return false;
    return true;
}

void CTrimmingProperties::EditEdge(EEdge edge, const std::string& text) {
    m_strEdge[edge] = text;
    if (m_bSizeTyped) return;
    CValues v;
    // A field that does not validate leaves both sizes as they were, though the edge text is
    // already stored.
    if (!Read(v)) return;
    // Starts from the project's numbers, not the current text, so repeated edits do not add up.
    // The result can fall outside the size range, which the next Read refuses.
    if (v.width != 0)
        m_strWidth = std::to_string(KeepUntrimmed(m_nProjectWidth, m_nProjectEdge[kLeft], m_nProjectEdge[kRight],
                                                  v.edge[kLeft], v.edge[kRight]));
    if (v.height != 0)
        m_strHeight = std::to_string(KeepUntrimmed(m_nProjectHeight, m_nProjectEdge[kTop],
                                                   m_nProjectEdge[kBottom], v.edge[kTop], v.edge[kBottom]));
}

bool CTrimmingProperties::OK(CPanoramaDoc* pDoc) {
    CValues v;
    if (!pDoc || !Read(v)) return false;
    pDoc->m_nTrimWidth = v.width;
    pDoc->m_nTrimHeight = v.height;
    pDoc->m_nTrimTop = v.edge[kTop];
    pDoc->m_nTrimLeft = v.edge[kLeft];
    pDoc->m_nTrimRight = v.edge[kRight];
    pDoc->m_nTrimBottom = v.edge[kBottom];
    // ChooseButton stores its argument unchecked, so the index is clamped to the table.
    pDoc->m_nTrimTool = s_tools[std::clamp(m_nButton, 0, 2)];
    return true;
}
