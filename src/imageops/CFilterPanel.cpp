/*
 * Holds the editing state of the filter controls and turns each user action into new settings for
 * the enhanced image shown in the view. A handler typically reads the cells into the kernel,
 * applies the rule of the current type or symmetry, writes the cells back with Show and passes
 * everything on through Apply. The cell texts hold three decimals, so a kernel read back from them
 * is rounded. Handlers return at once while m_bGuard is set, which keeps changes made by the panel
 * itself from being taken as edits.
 */
#include "imageops/CFilterPanel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/decorations/CPanoramaView.h"
#include "imageops/CFilterImage.h"
#include "platform/CFlagGuard.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"

namespace {

using CGuard = CFlagGuard;

bool ParseDouble(const std::string& text, double& out) {
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') s++;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    while (end && (*end == ' ' || *end == '\t')) end++;
    // Rejects empty text, trailing characters as in "1.5x", values out of range such as "1e999",
    // and the words "inf" and "nan", which strtod accepts. On failure out is left unchanged.
    if (end == s || !end || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading, showing, applying

CFilterPanel::CFilterPanel() {
    CFilterImage::MakeSharpen(m_dKernel, 1.0, true);
    Show();
    // For amount 1 the neighbours -0.10355 and -0.14645 become -0.104 and -0.146.
    ReadControls();   // the kernel as the cells hold it: three decimals
}

void CFilterPanel::SetView(CPanoramaView* pView) {
    if (pView == m_pView) return;
    m_pView = pView;
    // When the target is not an enhanced image, the panel keeps its present settings.
    if (CFilterImage* t = Target()) LoadFrom(*t);
}

void CFilterPanel::LoadFrom(const CFilterImage& image) {
    CGuard guard(m_bGuard);
    m_bCircular = image.GetCircularSymmetry();
    m_bHorizontal = image.GetHorizontalSymmetry();
    m_bVertical = image.GetVerticalSymmetry();
    m_bSeparable = image.GetSeparable();
    m_bNormalize = image.GetNormalize();
    m_nType = image.GetFilterType();
    std::copy(image.GetKernel(), image.GetKernel() + 25, &m_dKernel[0][0]);
    SetSlider(image.GetAmount());
    // The controls a loaded filter type allows, as choosing that type enables them.
    EnableForType();
    Show();
}

void CFilterPanel::EnableForType() {
    const bool bSharpen = m_nType == kSharpen;
    m_bSliderEnabled = bSharpen;
    m_bNormalizeEnabled = !bSharpen;
    m_bHorizontalEnabled = m_bVerticalEnabled = m_bCircularEnabled = m_bSeparableEnabled = !bSharpen;
}

CFilterImage* CFilterPanel::Target() const {
    return m_pView ? dynamic_cast<CFilterImage*>(m_pView->GetTarget()) : nullptr;
}

void CFilterPanel::SetSlider(double amount) {
    // The range is tested before the conversion to int, since NaN or a huge amount has no int
    // value. An amount of 1.5 gives 150, 5 gives 300, and NaN fails pos > 0 and gives 0.
    const double pos = amount * 100;
    // The slider control keeps its position inside its range.
    m_nSlider = !(pos > 0) ? 0 : pos >= 300 ? 300 : int(pos);
}

void CFilterPanel::Show() {
    char text[64];
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            std::snprintf(text, sizeof text, "%.3f", m_dKernel[r][c]);
            m_strCell[r][c] = text;
        }
}

bool CFilterPanel::ReadControls() {
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            double v;
            // Stops at the first bad cell: the cells before it are already in the kernel, while it
            // and the later ones keep their previous values.
            if (!ParseDouble(m_strCell[r][c], v)) {
                CHost::Get()->MessageBox("Please enter a number.", "Alert", EMessageIcon::Warning,
                                         EMessageButtons::OK);
                return false;
            }
            m_dKernel[r][c] = v;
        }
    return true;
}

void CFilterPanel::StoreTo(CFilterImage* p) const {
    p->SetCircularSymmetry(m_bCircular);
    p->SetAmount(m_nSlider / 100.0);
    p->SetHorizontalSymmetry(m_bHorizontal);
    p->SetKernel(&m_dKernel[0][0]);
    p->SetNormalize(m_bNormalize);
    p->SetSeparable(m_bSeparable);
    p->SetFilterType(m_nType);
    p->SetVerticalSymmetry(m_bVertical);
}

void CFilterPanel::Apply() {
    CFilterImage* t = Target();
    // Without a project or an enhanced image the edit stays in the panel alone.
    if (!m_pDoc || !t) return;
    StoreTo(t);
    m_nApplied++;
    m_pDoc->UpdateAllViews(nullptr, 3, nullptr);
}

// ---------------------------------------------------------------------------
// Cell states

bool CFilterPanel::IsCellVisible(int r, int c) const {
    return m_nType == k5x5 || (r >= 1 && r <= 3 && c >= 1 && c <= 3);
}

bool CFilterPanel::IsCellEditable(int r, int c) const {
    if (!IsCellVisible(r, c)) return false;
    if (m_nType == kSharpen) return r == 2 && c == 2;
    // The other rows follow from the middle one, see MakeSeparable.
    if (m_bSeparable) return r == 2;
    return true;
}

// ---------------------------------------------------------------------------
// Kernel rules

void CFilterPanel::MakeSeparable(int r, int c) {
    double (&K)[5][5] = m_dKernel;
    // An edit in the middle row is repeated on its mirror and in the middle column: (2,1) also
    // sets (2,3), (1,2) and (3,2).
    if (c != 2) K[r][4 - c] = K[c][r] = K[4 - c][r] = K[r][c];
    const double k = K[2][2];
    // The kernel is built as products of one vector v whose middle element is the root of the
    // centre. With centre 4 and K[2][1] = 2, s is 2, v[1] is 1 and K[1][1] becomes 1. A centre of
    // 0 leaves v all zero, which clears every cell outside the middle row and column.
    const double s = k > 0 ? std::sqrt(k) : k < 0 ? -std::sqrt(-k) : 0;
    double v[5] = {0, 0, s, 0, 0};
    if (s != 0) v[0] = v[4] = K[2][0] / s, v[1] = v[3] = K[2][1] / s;
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            if (i != 2 && j != 2) K[i][j] = v[i] * v[j];
}

void CFilterPanel::MirrorBoth(int r, int c) {
    double (&K)[5][5] = m_dKernel;
    // Cell (0,1) is copied to (0,3), (4,1) and (4,3); a cell in the middle row or column has just
    // one mirror, the centre none.
    const double v = K[r][c];
    if (c != 2) K[r][4 - c] = v;
    if (r != 2) K[4 - r][c] = v;
    if (r != 2 && c != 2) K[4 - r][4 - c] = v;
}

void CFilterPanel::MirrorCircular(int r, int c) {
    MirrorBoth(r, c);
    if (r == c) return;
    double (&K)[5][5] = m_dKernel;
    const double v = K[r][c];
    // Swapping row and column adds the other half: (0,1) also reaches (1,0), (3,0), (1,4) and
    // (3,4), eight equal cells in all.
    K[c][r] = v;
    if (c != 2) K[4 - c][r] = v;
    if (r != 2) K[c][4 - r] = v;
    if (r != 2 && c != 2) K[4 - c][4 - r] = v;
}

// ---------------------------------------------------------------------------
// Handlers

void CFilterPanel::OnCellChanged(int r, int c, const std::string& text) {
    if (m_bGuard || r < 0 || r > 4 || c < 0 || c > 4) return;
    CGuard guard(m_bGuard);
    m_strCell[r][c] = text;
    // The result may be ignored: after bad text the kernel still holds the old value, and Show
    // puts it back into the cell.
    ReadControls();
    double (&K)[5][5] = m_dKernel;
    if (m_nType == kSharpen) {
        // The typed centre is kept and the neighbours are derived from it: 2.5 means amount 1.5
        // and slider position 150. A centre of 0 changes nothing else.
        const double x = K[2][2] - 1;
        if (CFilterImage::MakeSharpen(K, x, false)) SetSlider(x);
    } else if (m_bSeparable) {
        MakeSeparable(r, c);
    } else if (m_bCircular) {
        MirrorCircular(r, c);
    } else if (m_bHorizontal) {
        if (m_bVertical)
            MirrorBoth(r, c);
        else if (c != 2)
            K[r][4 - c] = K[r][c];
    } else if (m_bVertical) {
        if (r != 2) K[4 - r][c] = K[r][c];
    }
    Show();
    Apply();
}

void CFilterPanel::OnSliderMoved(int position) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    m_nSlider = std::clamp(position, 0, 300);
    ReadControls();
    if (m_nType == kSharpen) CFilterImage::MakeSharpen(m_dKernel, m_nSlider / 100.0, true);
    Show();
    Apply();
}

void CFilterPanel::OnTypeChosen(int type) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    m_nType = std::clamp(type, 0, 2);
    ReadControls();
    EnableForType();
    if (m_nType == kSharpen) {
        m_bNormalize = true;
        m_bHorizontal = m_bVertical = m_bCircular = true;
        m_bSeparable = false;
        // The present centre sets the amount, so a centre of 2 puts the slider at 100. The outer
        // ring survives and is there again when 5 x 5 is chosen.
        const double x = m_dKernel[2][2] - 1;
        if (CFilterImage::MakeSharpen(m_dKernel, x, false)) SetSlider(x);
    }
    Show();
    Apply();
}

void CFilterPanel::OnHorizontalClicked(bool bChecked) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    m_bHorizontal = bChecked;
    // The left columns win over the right ones; unchecking leaves the weights as they are.
    if (bChecked)
        for (auto& row : m_dKernel) row[4] = row[0], row[3] = row[1];
    Show();
    Apply();
}

void CFilterPanel::OnVerticalClicked(bool bChecked) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    m_bVertical = bChecked;
    if (bChecked)
        for (int c = 0; c < 5; c++) m_dKernel[4][c] = m_dKernel[0][c], m_dKernel[3][c] = m_dKernel[1][c];
    Show();
    Apply();
}

void CFilterPanel::OnCircularClicked(bool bChecked) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    m_bCircular = bChecked;
    // Circular implies both mirrors, so their boxes are checked and locked. It excludes separable,
    // which OnCellChanged would otherwise test first.
    m_bHorizontalEnabled = m_bVerticalEnabled = !bChecked;
    m_bSeparable = false;
    if (bChecked) m_bHorizontal = m_bVertical = true;
    Show();
    Apply();
}

void CFilterPanel::OnSeparableClicked(bool bChecked) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    m_bSeparable = bChecked;
    m_bHorizontalEnabled = m_bVerticalEnabled = !bChecked;
    m_bCircular = false;
    if (bChecked) {
        m_bHorizontal = m_bVertical = true;
        // Called for the centre, this skips the mirroring and only rebuilds the products from the
        // middle row.
        MakeSeparable(2, 2);
    }
    Show();
    Apply();
}

void CFilterPanel::OnNormalizeClicked(bool bChecked) {
    if (m_bGuard) return;
    CGuard guard(m_bGuard);
    // The cells keep the weights as entered; the division happens in CFilterImage::Weights.
    m_bNormalize = bChecked;
    ReadControls();
    Apply();
}

// Nothing is applied here, since the handlers have already done so; false reports a cell that is
// not a number.
bool CFilterPanel::OnOK() { return ReadControls(); }
