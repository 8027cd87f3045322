#pragma once
#include <QTimer>

#include "app/CColorToolPanel.h"
#include "ui/CToolPanel.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class CColorWheelWidget;

// The "Color tool" panel: the rows of sliders and fields of the white
// point, the midrange and the black point, each group with its colour
// wheel, the saturation row and the Negative and Monochrome boxes. The
// widgets pass their notifications to the panel's model and show its state.
// Enter and the close box apply and hide it, Escape only hides it.
class CColorToolDialog : public CToolPanel, public CColorToolPanel {
public:
    explicit CColorToolDialog(QWidget* pParent = nullptr);
    ~CColorToolDialog() override;
    // The application's panel, or null before the main frame made it.
    static CColorToolDialog* Existing();

    void Bind(CPanoramaDoc* pDoc, const CPanelView& view) override;
    CPanelView BoundView() const override { return GetView(); }

    // CColorToolPanel's window services.
    bool IsVisible() const override { return isVisible(); }
    void Hide() override { hide(); }
    void RepaintNow() override { repaint(); }
    void ShowControls() override;

    QSlider* Slider(int control) const { return m_pSliders[control]; }
    QLineEdit* Field(int control) const { return m_pFields[control]; }
    QCheckBox* NegativeBox() const { return m_pNegative; }
    QCheckBox* MonochromeBox() const { return m_pMonochrome; }
    CColorWheelWidget* WheelWidget(int group) const { return m_pWheels[group]; }
    // The delay of the full refresh (tests shorten it).
    void SetRefreshDelay(int milliseconds) { SetTimer(&m_timer, milliseconds); }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void reject() override { OnCancel(); }

private:
    // The full refresh's timer on the event loop.
    class CQtTimer : public CTimer {
    public:
        explicit CQtTimer(CColorToolDialog* pPanel);
        bool Start(int milliseconds) override {
            m_timer.start(milliseconds);
            return true;
        }
        void Stop() override { m_timer.stop(); }

    private:
        QTimer m_timer;
    };

    void AddRow(class QGridLayout* pGrid, int row, const char* label, int control);

    CQtTimer m_timer;
    QSlider* m_pSliders[kControlCount] = {};
    QLineEdit* m_pFields[kControlCount] = {};
    CColorWheelWidget* m_pWheels[3] = {};
    QCheckBox* m_pNegative = nullptr;
    QCheckBox* m_pMonochrome = nullptr;
};
