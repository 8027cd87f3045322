#pragma once
#include <string>

#include "app/CColorWheel.h"
#include "app/CPanelView.h"
#include "imageops/CColorCorrection.h"

class CPanoramaDoc;

// The "Color tool" panel without its window: sliders, number fields and
// three colour wheels for the white point, the midrange and the black
// point, a saturation row and the Negative and Monochrome switches. Every
// change is copied into the bound project's correction at once, with the
// quick refresh while the user is still dragging; the full refresh follows
// one interval after the last finished change. The dialog forwards its
// controls' notifications to the On... handlers and shows the state after
// each (ShowControls); tests drive the handlers directly.
class CColorToolPanel {
public:
    // The groups, and the rows of each: a slider and its field per row.
    enum EGroup { kWhite, kMid, kBlack };
    enum ERow { kLevel, kColour, kBalance };
    // Controls: group * 3 + row, then the saturation row.
    enum EControl {
        kWhiteLevel, kWhiteColour, kWhiteBalance, kMidLevel, kMidColour, kMidBalance,
        kBlackLevel, kBlackColour, kBlackBalance, kSaturation, kControlCount
    };
    static constexpr EControl Control(int group, int row) { return EControl(group * 3 + row); }
    static bool IsColour(int control) { return control < kSaturation && control % 3 == kColour; }
    static int Lowest(int control);
    static int Highest(int control);

    // The full refresh's one-shot timer, supplied by the window (tests give a fake).
    class CTimer {
    public:
        virtual ~CTimer() = default;
        // False when it could not be started: the refresh then runs at once.
        virtual bool Start(int milliseconds) = 0;
        virtual void Stop() = 0;
    };
    static constexpr int kRefreshDelay = 3000;

    CColorToolPanel();
    virtual ~CColorToolPanel();
    CColorToolPanel(const CColorToolPanel&) = delete;
    CColorToolPanel& operator=(const CColorToolPanel&) = delete;

    void SetTimer(CTimer* pTimer, int milliseconds = kRefreshDelay);
    // The timer fired: the project it was started for gets the full refresh.
    void OnTimer();
    bool IsRefreshPending() const { return m_pRefreshDoc != nullptr; }

    // Binding. Another project loads its correction into the controls
    // (nothing is applied); a full refresh still pending for the previous
    // project runs at once, as it belongs to that project.
    void SetDocument(CPanoramaDoc* pDoc);
    CPanoramaDoc* GetDocument() const { return m_pDoc; }
    void SetView(const CPanelView& view) { m_view = view; }
    const CPanelView& GetView() const { return m_view; }

    // The settings the controls give, and loading settings into them; with a
    // project they are copied in (quick refresh), with final the full
    // refresh runs too. The timer and the background are left alone.
    const CColorCorrection* GetCorrection() const { return &m_correction; }
    void SetFromCorrection(const CColorCorrection* pCorrection, bool bFinal);
    // Copies the fields into the project's correction and refreshes it.
    void Apply(bool bFinal);

    // Whether the colour tool may be used on a project and a view: the
    // project's tool is enabled and every image the view shows (the pane's
    // image, the strip's selection) keeps 48-bit pixels.
    static bool MayBeUsed(const CPanoramaDoc* pDoc, const CPanelView& view);

    // Handlers of the controls.
    // A slider was repainted at a position; bLeftHeld: the user still drags it.
    void OnSliderMoved(int control, int position, bool bLeftHeld);
    void OnSliderReleased(int control);
    void OnFieldEdited(int control, const std::string& text) { m_strField[control] = text; }
    // The keyboard focus left a field.
    void OnFieldDone(int control);
    // A wheel's notification (CColorWheel::kDragging or kReleased).
    void OnWheel(int group, CColorWheel::ENotify code);
    void OnNegativeClicked(bool bChecked) { OnCheckClicked(m_bNegative, bChecked); }
    void OnMonochromeClicked(bool bChecked) { OnCheckClicked(m_bMonochrome, bChecked); }
    // The toolbar's Positive/negative: the Negative box inverted and applied.
    void ToggleNegative();
    // Enter or the close box: false (the panel stays) when a field is not a number.
    bool OnOK();
    // Escape: hidden, nothing applied.
    void OnCancel() { Hide(); }

    // The controls' state, as the dialog shows it.
    int Position(int control) const { return m_nPosition[control]; }
    const std::string& FieldText(int control) const { return m_strField[control]; }
    double FieldValue(int control) const { return m_dField[control]; }
    bool IsNegative() const { return m_bNegative; }
    bool IsMonochrome() const { return m_bMonochrome; }
    CColorWheel& Wheel(int group) { return m_wheel[group]; }

    // Window services.
    virtual bool IsVisible() const { return false; }
    virtual void Hide() {}
    virtual void RepaintNow() {}
    // The state changed: the dialog brings its controls up to it.
    virtual void ShowControls() {}

private:
    // Fields into values in order; false, with the framework's message, at
    // the first that is not a number.
    bool ReadControls();
    // Values into the fields' texts; slider positions kept in their ranges.
    void WriteControls();
    void LoadFromCorrection();
    void BuildCorrection();
    void HandleSlider(int control, bool bFinal);
    void OnCheckClicked(bool& bBox, bool bChecked);
    void StopRefresh();
    void StartRefresh();
    void RunPendingRefresh();

    CColorCorrection m_correction;
    int m_nPosition[kControlCount] = {};
    int m_nLast[kControlCount] = {};
    double m_dField[kControlCount] = {};
    std::string m_strField[kControlCount];
    bool m_bMonochrome = false, m_bNegative = false;
    CColorWheel m_wheel[3];
    CPanoramaDoc* m_pDoc = nullptr;
    CPanelView m_view;
    bool m_bUpdating = false;
    CTimer* m_pTimer = nullptr;
    int m_nDelay = kRefreshDelay;
    // The project the pending full refresh was started for, or null.
    CPanoramaDoc* m_pRefreshDoc = nullptr;
};
