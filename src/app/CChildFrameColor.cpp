// The project window's colour tool commands and the rule that allows them.
#include "app/CChildFrame.h"
#include "app/CColorToolPanel.h"

bool CChildFrame::ColorToolMayBeUsed() const {
    const CColorToolPanel* pPanel = GetColorPanel();
    return CColorToolPanel::MayBeUsed(m_pDoc, pPanel ? pPanel->GetView() : CPanelView{});
}

void CChildFrame::UpdateColorPanel() {
    CColorToolPanel* pPanel = GetColorPanel();
    if (!pPanel || !pPanel->IsVisible() || ColorToolMayBeUsed()) return;
    const CPanelView& view = pPanel->GetView();
    const bool bOurs = (view.pPane && view.pPane == GetImagePane()) ||
                       (view.pStrip && (view.pStrip == GetUpperStrip() || view.pStrip == GetLowerStrip()));
    if (bOurs) pPanel->Hide();
}

void CChildFrame::OnPositiveNegative() {
    CColorToolPanel* pPanel = GetColorPanel();
    if (!pPanel) return;
    // The button of this window inverts this project's Negative.
    pPanel->SetDocument(m_pDoc);
    pPanel->ToggleNegative();
}
