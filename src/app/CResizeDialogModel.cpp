/*
 * Holds the two size fields as text and converts them to numbers only when one must follow the
 * other or the values are checked or stored. Start fills everything first; edits and the check box
 * then change the mode and the dependent text. Store ignores the result of its parsing, so Check
 * has to succeed before it.
 */
#include "app/CResizeDialogModel.h"

#include <climits>

#include "platform/CRangeCheck.h"
#include "imageops/CResampledImage.h"
#include "project/CPanoramaDoc.h"

void CResizeDialogModel::Start(int ws, int hs, const CPanoramaDoc& doc) {
    Start(ws, hs, doc.m_nResizeWidth, doc.m_nResizeHeight, doc.m_nResizeAspect);
}

void CResizeDialogModel::Start(int ws, int hs, int width, int height, int aspect) {
    m_nSourceWidth = ws;
    m_nSourceHeight = hs;
    m_nAspect = aspect;
    // The check box is not stored on its own; it is derived from the mode.
    m_bKeep = aspect != 0;
    m_strText[kWidth] = std::to_string(width);
    m_strText[kHeight] = std::to_string(height);
    Follow();
}

bool CResizeDialogModel::Parse(const std::string& text, int& value, std::string* pMessage) {
    std::string message;
    const bool ok = CRangeCheck(0, INT_MAX).Check(text, value, message);
    if (pMessage) *pMessage = message;
    return ok;
}

void CResizeDialogModel::Follow() {
    int w = 0, h = 0;
    // A field being typed may hold no number yet: nothing follows it then.
    if (m_nAspect == 0 || !Parse(m_strText[kWidth], w) || !Parse(m_strText[kHeight], h)) return;
    CResampledImage::ApplyAspect(m_nAspect, m_nSourceWidth, m_nSourceHeight, w, h);
    m_strText[kWidth] = std::to_string(w);
    m_strText[kHeight] = std::to_string(h);
}

void CResizeDialogModel::OnEdited(EField field, const std::string& text) {
    // Kept even when it is no number, so that Check can find it later.
    m_strText[field] = text;
    if (!m_bKeep) return;
    // Set before parsing, so the field leads even while its text is unfinished.
    m_nAspect = field == kWidth ? 1 : 2;
    int value = 0;
    if (!Parse(text, value)) return;
    // The leading field keeps its text as typed; only the other one is rewritten.
    const EField other = field == kWidth ? kHeight : kWidth;
    // The dependent size goes in as 0 and is read back afterwards: 400 typed as width passes mode
    // 1, w = 400 and h = 0, and h becomes the height text.
    int w = field == kWidth ? value : 0, h = field == kHeight ? value : 0;
    CResampledImage::ApplyAspect(m_nAspect, m_nSourceWidth, m_nSourceHeight, w, h);
    m_strText[other] = std::to_string(other == kWidth ? w : h);
}

void CResizeDialogModel::OnKeepClicked(bool bChecked) {
    m_bKeep = bChecked;
    if (!bChecked) {
        m_nAspect = 0;
        return;
    }
    // Checked without a leading field yet: the width leads, so that what is
    // checked is also what is stored.
    if (m_nAspect == 0) m_nAspect = 1;
    // Rewrites both texts, unlike OnEdited, so a typed "007" may come back as "7".
    Follow();
}

bool CResizeDialogModel::Check(std::string& message, EField& bad) const {
    // The width is tested first and gets the focus when both are bad.
    for (EField field : {kWidth, kHeight}) {
        int value = 0;
        if (!Parse(m_strText[field], value, &message)) {
            bad = field;
            return false;
        }
    }
    return true;
}

void CResizeDialogModel::Store(CPanoramaDoc& doc) const {
    Parse(m_strText[kWidth], doc.m_nResizeWidth);
    Parse(m_strText[kHeight], doc.m_nResizeHeight);
    doc.m_nResizeAspect = m_nAspect;
}
