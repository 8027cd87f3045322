#pragma once
#include <cstddef>
#include <vector>

#include "platform/CPoint.h"

class CColorCorrection;
class CImage;
class CPanoramaDoc;
class CPanoramaView;
class CThumbView;

// The "Histogram" panel without its window: per-channel histograms of the
// area under an image pane's preview rectangle, or of the thumbnails of a
// strip's selection, before (set 0) and after (set 1) the project's colour
// correction, one bin per pixel column of the drawing area; the picture of
// them as polylines; the buttons that set the black point, the white point
// or a neutral midrange from the measured means; and the levels dragged
// with the mouse. It changes the correction only through the colour tool
// (CCorrectionEditor). It measures only while its window is shown, and
// once when the window appears.
class CHistogramPanel {
public:
    // The colour tool as this panel uses it: its working settings, and the
    // way new settings reach it and the project (bFinal: with the full
    // refresh of the project's images).
    class CCorrectionEditor {
    public:
        virtual ~CCorrectionEditor() = default;
        virtual const CColorCorrection* GetCorrection() const = 0;
        virtual void SetFromCorrection(const CColorCorrection* pCorrection, bool bFinal) = 0;
    };

    // Mouse flags of the platform's messages.
    static constexpr unsigned MK_LBUTTON = 1, MK_RBUTTON = 2;

    // One line of the picture in the drawing area's pixels, drawn in its
    // channel's pen (0 blue, 1 green, 2 red).
    struct CPolyline {
        int channel;
        std::vector<CPoint> points;
    };

    CHistogramPanel() = default;
    virtual ~CHistogramPanel() = default;
    CHistogramPanel(const CHistogramPanel&) = delete;
    CHistogramPanel& operator=(const CHistogramPanel&) = delete;

    void SetEditor(CCorrectionEditor* pEditor) { m_pEditor = pEditor; }
    CCorrectionEditor* GetEditor() const { return m_pEditor; }
    void SetDocument(CPanoramaDoc* pDoc) { m_pDoc = pDoc; }
    CPanoramaDoc* GetDocument() const { return m_pDoc; }
    // The view measured: an image pane, a strip, or none (null). A view
    // other than the current one is stored and measured.
    void SetView(CPanoramaView* pPane);
    void SetView(CThumbView* pStrip);
    void SetView(std::nullptr_t);
    bool HasView() const { return m_pPane || m_pStrip; }
    CPanoramaView* GetPane() const { return m_pPane; }
    CThumbView* GetStrip() const { return m_pStrip; }
    // The view or the project is going away: forgotten without measuring.
    void Forget();

    // The drawing area's size in pixels; its width is the number of bins.
    void SetAreaSize(int width, int height);
    int GetAreaWidth() const { return m_nWidth; }
    // The window was shown (measured at once) or hidden.
    void OnShow(bool bShown);
    bool IsShown() const { return m_bShown; }

    // Measures the view again (nothing while hidden) and redraws.
    void Refresh();
    void Accumulate(CImage* pImage, int x0, int y0, int x1, int y1);
    void AccumulateSelection(CThumbView* pStrip);
    void AccumulatePreview(CPanoramaView* pPane);

    // The buttons: "Set &black", "Set &white", "Set &gray", and the radio
    // buttons "&Uncorrected" (0) and "&Corrected" (1).
    void OnSetBlack();
    void OnSetWhite();
    void OnSetGray();
    void OnChooseSet(int corrected);
    // The mouse over the panel: x in its client coordinates, flags the
    // buttons held after the event.
    void OnButtonDown(unsigned nFlags, int x);
    void OnMouseMove(unsigned nFlags, int x);
    void OnButtonUp(unsigned nFlags, int x);

    // The picture over a white area: the three histograms of the shown set,
    // the three marks of its means, then the three correction curves;
    // nothing without measurements, a project or a view.
    std::vector<CPolyline> Picture();

    // Measurements: per set and channel, one value per bin (scaled so that
    // the largest counted bin is 1) and the mean's position in bins.
    std::vector<double> m_hist[2][3];
    double m_fMean[2][3] = {};
    double m_fCount[2] = {};
    int m_nMax[2] = {};
    int m_nCorrected = 0;
    // The radio buttons are shown for images with 16-bit samples.
    bool m_bRadiosVisible = true;
    int m_nRefreshes = 0;   // measurements made

protected:
    // Window services; nothing by default.
    virtual void RedrawNow() {}
    virtual void SetCapture() {}
    virtual void ReleaseCapture() {}

private:
    CImage* FirstImage() const;
    CImage* ThumbnailOf(CImage* pImage) const;
    void FillGaps();
    void ScaleSets(bool b8Bit);
    // Black or white point from the uncorrected means.
    void SetPoint(bool bWhite);
    void SetLevelFromMouse(unsigned nFlags, int x);

    CCorrectionEditor* m_pEditor = nullptr;
    CPanoramaDoc* m_pDoc = nullptr;
    CPanoramaView* m_pPane = nullptr;
    CThumbView* m_pStrip = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    bool m_bShown = false;
    bool m_bCaptured = false;
    bool m_bMeasured = false;   // the arrays hold a measurement
    bool m_b8Bit = false;       // of an image without 16-bit samples
};
