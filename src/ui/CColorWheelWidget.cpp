/*
 * Shows a colour wheel and turns left-button events into calls on the CColorWheel it refers to.
 * The wheel supplies the picture, the marker position and a notification code for the widget's
 * current size. Notify then schedules a repaint and hands the code to m_onNotify. The wheel is
 * held by reference, so it must outlive the widget.
 */
#include "ui/CColorWheelWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>

CColorWheelWidget::CColorWheelWidget(CColorWheel& wheel, QWidget* pParent) : QWidget(pParent), m_wheel(wheel) {
    setAttribute(Qt::WA_OpaquePaintEvent);   // the disc covers the whole control
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CColorWheelWidget::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    const std::vector<uint8_t>& picture = m_wheel.Picture(w, h);
    // Blue, green, red, x per pixel is RGB32's byte order; the rows are bottom-up.
    QImage image(w, h, QImage::Format_RGB32);
    for (int j = 0; j < h; j++) std::memcpy(image.scanLine(h - 1 - j), &picture[size_t(j) * size_t(w) * 4], size_t(w) * 4);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    const CPoint c = m_wheel.MarkerCentre(w, h);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(c.x - 5, c.y - 5, 10, 10));
}

void CColorWheelWidget::Notify(CColorWheel::ENotify code) {
    update();
    if (m_onNotify) m_onNotify(code);
}

void CColorWheelWidget::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) return;
    const QPoint p = pEvent->position().toPoint();
    Notify(m_wheel.OnLButtonDown(p.x(), p.y(), width(), height()));
}

void CColorWheelWidget::mouseMoveEvent(QMouseEvent* pEvent) {
    // Only over the control: the wheel takes no capture.
    const QPoint p = pEvent->position().toPoint();
    if (!rect().contains(p)) return;
    const CColorWheel::ENotify code =
        m_wheel.OnMouseMove(pEvent->buttons() & Qt::LeftButton, p.x(), p.y(), width(), height());
    // Press and release pass on whatever code the wheel returns; only a move can end without a
    // repaint.
    if (code != CColorWheel::kNone) Notify(code);
}

void CColorWheelWidget::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton || !rect().contains(pEvent->position().toPoint())) return;
    Notify(m_wheel.OnLButtonUp());
}
