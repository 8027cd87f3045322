/*
 * Keeps slider positions, field texts, numeric values and colour wheels in step and turns them
 * into a project's colour correction. A handler first parses the texts into values, then
 * overwrites what its own control changed, writes texts and positions back, and calls Apply. Apply
 * copies the result into the project, shows a quick preview and, for a finished change, starts the
 * timer for the full refresh. m_bUpdating is held while handlers change the controls, so
 * notifications caused by those changes are ignored.
 */
#include "app/CColorToolPanel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/CThumbView.h"
#include "image/CImage.h"
#include "image/decorations/CPanoramaView.h"
#include "platform/CFlagGuard.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"

namespace {

// Rounding half away from zero, kept inside int for absurd typed values.
int Round(double v) {
    // NaN is the one value that differs from itself; it becomes 0. Otherwise 2.5 gives 3 and -2.5
    // gives -3. The clamp works on the double, because converting a double outside the int range
    // is undefined.
    if (!(v == v)) return 0;
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    return int(std::clamp(r, -1e9, 1e9));
}

// The white and black groups are stored with the opposite sign of what the
// panel shows; the midrange as shown.
constexpr double kSign[3] = {-1, 1, -1};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    std::string s = text.substr(first, last - first + 1);
    // from_chars accepts no leading plus, so "+5" becomes "5". "+-5" and a lone "+" keep theirs
    // and therefore fail to parse.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.erase(0, 1);
    return s;
}

template <class T>
bool Parse(const std::string& text, T& out) {
    const std::string s = Trimmed(text);
    T v{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "12a" is refused, and so is "1.5" when T is int. On
    // failure out keeps its previous value.
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

int CColorToolPanel::Lowest(int control) {
    if (IsColour(control)) return -180;
    return control == kMidLevel || control == kMidBalance ? -500 : -50;
}

int CColorToolPanel::Highest(int control) { return -Lowest(control); }

CColorToolPanel::CColorToolPanel() { WriteControls(); }

CColorToolPanel::~CColorToolPanel() { StopRefresh(); }

// ---------------------------------------------------------------------------
// The full refresh

void CColorToolPanel::SetTimer(CTimer* pTimer, int milliseconds) {
    StopRefresh();
    m_pTimer = pTimer;
    m_nDelay = milliseconds;
}

void CColorToolPanel::StopRefresh() {
    // A set m_pRefreshDoc means the timer is running, so an idle timer is not stopped.
    if (m_pRefreshDoc && m_pTimer) m_pTimer->Stop();
    m_pRefreshDoc = nullptr;
}

// Needs a bound project. Without a timer, or when it fails to start, the full refresh runs at once
// instead of being lost.
void CColorToolPanel::StartRefresh() {
    if (m_pTimer && m_pTimer->Start(m_nDelay))
        m_pRefreshDoc = m_pDoc;
    else
        m_pDoc->ApplyCorrection();
}

void CColorToolPanel::RunPendingRefresh() {
    // Copied first, because StopRefresh clears the member.
    CPanoramaDoc* pDoc = m_pRefreshDoc;
    StopRefresh();
    if (pDoc) pDoc->ApplyCorrection();
}

void CColorToolPanel::OnTimer() { RunPendingRefresh(); }

// ---------------------------------------------------------------------------
// Binding

void CColorToolPanel::SetDocument(CPanoramaDoc* pDoc) {
    if (pDoc == m_pDoc) return;
    // Left pending, it would refresh the next project or none.
    RunPendingRefresh();
    m_pDoc = pDoc;
    if (!pDoc) return;
    m_correction.CopyFrom(&pDoc->m_colorCorrection);
    LoadFromCorrection();
}

bool CColorToolPanel::MayBeUsed(const CPanoramaDoc* pDoc, const CPanelView& view) {
    if (!pDoc || pDoc->m_bColorToolDisabled) return false;
    // A pane takes precedence over a strip. A pane without an image and an empty selection both
    // allow the tool, as all_of is true for an empty range.
    if (view.pPane) {
        const CImage* pImage = view.pPane->GetImage();
        return !pImage || pImage->Uses48BitStore();
    }
    if (view.pStrip) {
        const CImageList& selection = *view.pStrip->GetSelection();
        return std::all_of(selection.begin(), selection.end(), [](const CImage* p) { return p->Uses48BitStore(); });
    }
    return true;
}

// ---------------------------------------------------------------------------
// Controls and the correction

bool CColorToolPanel::ReadControls() {
    for (int c = 0; c < kControlCount; c++) {
        bool ok;
        if (IsColour(c)) {
            int v = 0;
            ok = Parse(m_strField[c], v);
            if (ok) m_dField[c] = v;
        } else {
            ok = Parse(m_strField[c], m_dField[c]);
        }
        if (!ok) {
            CHost::Get()->MessageBox(IsColour(c) ? "Please enter an integer." : "Please enter a number.", "Alert",
                                     EMessageIcon::Warning, EMessageButtons::OK);
            return false;
        }
    }
    return true;
}

void CColorToolPanel::WriteControls() {
    char text[64];
    for (int c = 0; c < kControlCount; c++) {
        // The slider position is limited, the value is not: 9.00 typed for the white level stays
        // 9.00 with its slider at 50. Updating m_nLast makes OnSliderMoved ignore a later repaint
        // at this same position.
        m_nPosition[c] = std::clamp(m_nPosition[c], Lowest(c), Highest(c));
        m_nLast[c] = m_nPosition[c];
        if (IsColour(c))
            std::snprintf(text, sizeof text, "%d", int(m_dField[c]));
        else
            std::snprintf(text, sizeof text, "%.2f", m_dField[c] + 0.0);   // never "-0.00"
        m_strField[c] = text;
    }
    ShowControls();
}

void CColorToolPanel::LoadFromCorrection() {
    CFlagGuard updating(m_bUpdating);
    const CColorCorrection& cc = m_correction;
    const double level[3] = {cc.m_fWhiteLevel, cc.m_fMidrange, cc.m_fBlackLevel};
    const double amount[3] = {cc.m_fWhiteAmount, cc.m_fMidAmount, cc.m_fBlackAmount};
    const double angle[3] = {cc.m_fWhiteAngle, cc.m_fMidAngle, cc.m_fBlackAngle};
    for (int g = kWhite; g <= kBlack; g++) {
        const int l = Control(g, kLevel), c = Control(g, kColour), b = Control(g, kBalance);
        // A stored white level of -0.25 gives slider position 25 and field value 0.25. Fields are
        // derived from the rounded positions, so they hold whole hundredths, while m_correction
        // keeps its exact numbers until BuildCorrection runs.
        m_nPosition[l] = Round(kSign[g] * level[g] * 100);
        m_nPosition[b] = Round(kSign[g] * amount[g] * 100);
        m_nPosition[c] = Round(angle[g]);
        m_dField[l] = m_nPosition[l] * 0.01;
        m_dField[b] = m_nPosition[b] * 0.01;
        m_dField[c] = m_nPosition[c];
        m_wheel[g].SetAngle(angle[g]);
        // The wheel's radius is half the balance, so a balance of 0.50 lies at 0.25. OnWheel
        // reverses this with its factor of 200.
        m_wheel[g].SetRadius(kSign[g] * amount[g] * 0.5);
    }
    m_nPosition[kSaturation] = Round(double(cc.m_fSaturation) * 100);
    m_dField[kSaturation] = m_nPosition[kSaturation] * 0.01;
    m_bMonochrome = cc.m_bMonochrome;
    m_bNegative = cc.m_bNegative;
    WriteControls();
}

void CColorToolPanel::BuildCorrection() {
    CColorCorrection& cc = m_correction;
    // Applies the same signs as LoadFromCorrection, which restores the stored form: a white level
    // field of 0.25 becomes -0.25.
    auto stored = [this](int g, int row) { return float(kSign[g] * m_dField[Control(g, row)]); };
    cc.m_fWhiteLevel = stored(kWhite, kLevel);
    cc.m_fWhiteAngle = float(m_dField[kWhiteColour]);
    cc.m_fWhiteAmount = stored(kWhite, kBalance);
    cc.m_fMidrange = stored(kMid, kLevel);
    cc.m_fMidAngle = float(m_dField[kMidColour]);
    cc.m_fMidAmount = stored(kMid, kBalance);
    cc.m_fBlackLevel = stored(kBlack, kLevel);
    cc.m_fBlackAngle = float(m_dField[kBlackColour]);
    cc.m_fBlackAmount = stored(kBlack, kBalance);
    cc.m_fSaturation = float(m_dField[kSaturation]);
    cc.m_bMonochrome = m_bMonochrome;
    cc.m_bNegative = m_bNegative;
}

void CColorToolPanel::Apply(bool bFinal) {
    // Each new change, even an unfinished one, cancels the waiting full refresh, so the interval
    // counts from the last finished change.
    StopRefresh();
    if (!m_pDoc) return;
    RepaintNow();
    BuildCorrection();
    CColorCorrection& project = m_pDoc->m_colorCorrection;
    if (!project.IsEqual(&m_correction)) {
        project.CopyFrom(&m_correction);
        project.BuildTables();
        m_pDoc->SetModifiedFlag(true);
        if (IsVisible()) {
            m_pDoc->ApplyCorrectionPreview();
        } else {
            m_pDoc->ApplyCorrection();
            // A hidden panel has just had the full refresh, so none is scheduled.
            bFinal = false;
        }
    }
    m_pDoc->RecomputeBackground();
    // Reached for an unchanged correction too: releasing a slider after dragging adds no new value
    // but must still schedule the full refresh.
    if (bFinal) StartRefresh();
}

void CColorToolPanel::SetFromCorrection(const CColorCorrection* pCorrection, bool bFinal) {
    if (!pCorrection->IsEqual(&m_correction)) {
        m_correction.CopyFrom(pCorrection);
        LoadFromCorrection();
        if (!m_pDoc) return;
        CColorCorrection& project = m_pDoc->m_colorCorrection;
        if (!project.IsEqual(&m_correction)) {
            project.CopyFrom(&m_correction);
            project.BuildTables();
            m_pDoc->SetModifiedFlag(true);
            m_pDoc->ApplyCorrectionPreview();
        }
    }
    // Runs even when the settings were equal, so a final call can follow previews of the same
    // correction.
    if (bFinal && m_pDoc) m_pDoc->ApplyCorrection();
}

// ---------------------------------------------------------------------------
// Handlers

void CColorToolPanel::OnSliderMoved(int control, int position, bool bLeftHeld) {
    if (m_bUpdating) return;
    CFlagGuard updating(m_bUpdating);
    m_nPosition[control] = std::clamp(position, Lowest(control), Highest(control));
    // Sliders also report mere repaints; one at an unchanged position must not trigger another
    // apply.
    if (m_nPosition[control] == m_nLast[control]) return;
    m_nLast[control] = m_nPosition[control];
    HandleSlider(control, !bLeftHeld);
}

void CColorToolPanel::OnSliderReleased(int control) {
    if (m_bUpdating) return;
    CFlagGuard updating(m_bUpdating);
    HandleSlider(control, true);
}

void CColorToolPanel::HandleSlider(int control, bool bFinal) {
    // Picks up text typed in other fields. The result is not checked: a field that fails keeps its
    // old value, and WriteControls puts that back into its text.
    ReadControls();
    const double old = m_dField[control];
    const int position = m_nPosition[control];
    const int group = control / 3;
    bool bUnchanged;
    if (IsColour(control)) {
        m_dField[control] = position;
        m_wheel[group].SetAngle(position);
        bUnchanged = position == old;
    } else {
        m_dField[control] = position * 0.01;
        if (control != kSaturation && control % 3 == kBalance) m_wheel[group].SetRadius(position * 0.005);
        // Compared in whole hundredths, so floating-point noise in the value does not count as a
        // change.
        bUnchanged = position == Round(old * 100);
    }
    WriteControls();
    if (bFinal || !bUnchanged) Apply(bFinal);
}

void CColorToolPanel::OnFieldDone(int control) {
    if (m_bUpdating) return;
    CFlagGuard updating(m_bUpdating);
    const int group = control / 3;
    if (IsColour(control)) {
        const int old = m_nPosition[control];
        ReadControls();
        m_nPosition[control] = std::clamp(int(m_dField[control]), Lowest(control), Highest(control));
        m_wheel[group].SetAngle(m_dField[control]);
        WriteControls();
        if (m_nPosition[control] != old) Apply(true);
        return;
    }
    const int old = Round(m_dField[control] * 100);
    ReadControls();
    // Typed values are rounded to hundredths: 0.256 becomes 26 and is shown as 0.26. If the
    // hundredths match the old ones, nothing is applied, so merely leaving a field starts no
    // refresh.
    const int hundredths = Round(m_dField[control] * 100);
    m_dField[control] = hundredths * 0.01;
    m_nPosition[control] = hundredths;
    if (control != kSaturation && control % 3 == kBalance) m_wheel[group].SetRadius(m_dField[control] * 0.5);
    WriteControls();
    if (hundredths != old) Apply(true);
}

void CColorToolPanel::OnWheel(int group, CColorWheel::ENotify code) {
    if (m_bUpdating || code == CColorWheel::kNone) return;
    CFlagGuard updating(m_bUpdating);
    // Must come before the wheel's values are stored, since parsing the old texts afterwards would
    // overwrite them.
    ReadControls();
    const int b = Control(group, kBalance), c = Control(group, kColour);
    m_nPosition[b] = Round(200 * m_wheel[group].m_dRadius);
    m_dField[b] = m_nPosition[b] * 0.01;
    m_nPosition[c] = Round(m_wheel[group].m_dAngle);
    m_dField[c] = m_nPosition[c];
    WriteControls();
    Apply(code == CColorWheel::kReleased);
}

void CColorToolPanel::OnCheckClicked(bool& bBox, bool bChecked) {
    if (m_bUpdating) return;
    CFlagGuard updating(m_bUpdating);
    // bBox refers to m_bNegative or m_bMonochrome, so Apply below already sees the new state.
    bBox = bChecked;
    ReadControls();
    Apply(true);
}

void CColorToolPanel::ToggleNegative() {
    {
        CFlagGuard updating(m_bUpdating);
        m_bNegative = !m_bNegative;
        ShowControls();
    }
    Apply(true);
}

bool CColorToolPanel::OnOK() {
    if (m_bUpdating) return false;
    CFlagGuard updating(m_bUpdating);
    if (!ReadControls()) return false;
    // Applied before hiding, because Apply checks IsVisible: a visible panel gets the quick
    // preview and a scheduled full refresh, a hidden one the full refresh at once.
    Apply(true);
    Hide();
    return true;
}
