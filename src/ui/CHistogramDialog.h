#pragma once
#include <memory>

#include "app/CHistogramPanel.h"
#include "ui/CToolPanel.h"

class CDocument;
class QRadioButton;

// The "Histogram" tool window: the drawing area with the panel's picture,
// "&Uncorrected" and "&Corrected" (shown for images with 16-bit samples),
// "Set &black", "Set &gray" and "Set &white"; the levels are dragged with
// the mouse anywhere over it. It changes the correction only through the
// colour tool panel.
// It measures only while shown: once when it appears, when it is bound to
// a view, and after every modification of its project.
class CHistogramDialog : public CToolPanel, public CHistogramPanel {
public:
    explicit CHistogramDialog(QWidget* pParent = nullptr);
    ~CHistogramDialog() override;
    // The application's panel, or null before the main frame made it.
    static CHistogramDialog* Existing();
    // The application's panel measures its view again (the strip's
    // selection or the preview rectangle changed).
    static void RefreshExisting();
    // A project was modified: every panel shown for it measures again once
    // the running command has ended.
    static void OnDocumentModified(CDocument* pDoc);

    // Bound to a project and a view, measured at once.
    void Bind(CPanoramaDoc* pDoc, const CPanelView& view) override;
    CPanelView BoundView() const override { return {GetPane(), GetStrip()}; }

    QWidget* DrawingArea() const;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void RedrawNow() override;

private:
    class CArea;
    class CColorToolLink;
    static unsigned Buttons(const QMouseEvent* pEvent);
    void PostRefresh();

    CArea* m_pArea;
    QRadioButton* m_pRadios[2];
    std::unique_ptr<CColorToolLink> m_pColorTool;
    bool m_bRefreshPosted = false;
};
