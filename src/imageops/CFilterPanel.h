#pragma once
#include <string>

class CFilterImage;
class CPanoramaDoc;
class CPanoramaView;

// The "Filter control" panel without its window: the kernel-editing rules,
// the states of its controls and the texts of its 25 kernel cells (shown
// with three decimals and read back from those texts). The GUI dialog
// forwards each control notification to the On... handler and shows the
// fields; tests drive it directly. Every handler carries the panel's
// re-entrancy guard, and most end by applying the settings to the view's
// enhanced image.
class CFilterPanel {
public:
    enum EType { k3x3 = 0, k5x5 = 1, kSharpen = 2 };

    // The panel as created: Sharpen at amount 1, the default kernel shown.
    CFilterPanel();

    // The project whose views are told about changes; without one nothing is applied.
    void SetDocument(CPanoramaDoc* pDoc) { m_pDoc = pDoc; }
    CPanoramaDoc* GetDocument() const { return m_pDoc; }
    // A new view: remembered, and the panel loads from its enhanced target.
    void SetView(CPanoramaView* pView);
    CPanoramaView* GetView() const { return m_pView; }
    // Loads every setting of an image and shows it (nothing is applied).
    void LoadFrom(const CFilterImage& image);

    // Handlers of the controls.
    void OnCellChanged(int r, int c, const std::string& text);
    void OnSliderMoved(int position);
    void OnTypeChosen(int type);
    void OnHorizontalClicked(bool bChecked);
    void OnVerticalClicked(bool bChecked);
    void OnCircularClicked(bool bChecked);
    void OnSeparableClicked(bool bChecked);
    void OnNormalizeClicked(bool bChecked);
    // Enter: true when the cells read back; the GUI then posts the Approve
    // request to the project window and hides the panel.
    bool OnOK();

    bool IsCellVisible(int r, int c) const;
    bool IsCellEditable(int r, int c) const;
    const std::string& CellText(int r, int c) const { return m_strCell[r][c]; }
    // The settings given to an enhanced image (the eight setters, in order).
    void StoreTo(CFilterImage* pImage) const;

    // Settings and control states.
    double m_dKernel[5][5] = {};
    int m_nType = kSharpen;
    int m_nSlider = 100;   // 0..300; the amount is m_nSlider / 100
    bool m_bHorizontal = true, m_bVertical = true, m_bCircular = true;
    bool m_bSeparable = false, m_bNormalize = true;
    bool m_bSliderEnabled = true, m_bNormalizeEnabled = false;
    bool m_bHorizontalEnabled = false, m_bVerticalEnabled = false;
    bool m_bCircularEnabled = false, m_bSeparableEnabled = false;
    int m_nApplied = 0;    // how often the settings were given to an image

private:
    // The cells' texts into the kernel, in cell order; a text that is not a
    // number stops the reading with the framework's message.
    bool ReadControls();
    void Show();
    void Apply();
    CFilterImage* Target() const;
    void SetSlider(double amount);
    // Slider for Sharpen; Normalize and the shape checks for the free kernels.
    void EnableForType();
    void MakeSeparable(int r, int c);
    void MirrorCircular(int r, int c);
    void MirrorBoth(int r, int c);

    std::string m_strCell[5][5];
    bool m_bGuard = false;
    CPanoramaDoc* m_pDoc = nullptr;
    CPanoramaView* m_pView = nullptr;
};
