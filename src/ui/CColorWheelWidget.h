#pragma once
#include <QWidget>
#include <functional>

#include "app/CColorWheel.h"

// One colour wheel on the screen: paints the wheel's disc and marker and
// hands the left button to it while the pointer is over the control.
class CColorWheelWidget : public QWidget {
public:
    CColorWheelWidget(CColorWheel& wheel, QWidget* pParent = nullptr);

    // The wheel's notification for the panel (dragging or released).
    std::function<void(CColorWheel::ENotify)> m_onNotify;

    // Odd sizes: the centre is a pixel of its own.
    QSize sizeHint() const override { return {109, 99}; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void Notify(CColorWheel::ENotify code);

    CColorWheel& m_wheel;
};
