#pragma once
#include <cstdint>
#include <vector>

#include "platform/CPoint.h"

// One colour wheel of the colour tool without its window: a disc of hues,
// white at the centre and fully saturated at the rim, with a marker at
// (angle, radius) showing a colour cast. The control paints the picture and
// the marker and passes the mouse; the disc's y axis points up, the mouse's
// and the marker's down, so that an angle measured clockwise on the screen
// lands on red at 0, blue at 120 and green at 240 degrees.
class CColorWheel {
public:
    // What the control tells its parent.
    enum ENotify { kNone = 0, kDragging = -12, kReleased = -16 };

    // The disc for a control of w x h pixels, 4 bytes a pixel (blue, green,
    // red, 0), rows bottom-up; made once per size.
    const std::vector<uint8_t>& Picture(int w, int h);
    // The marker's centre in the control; it is a circle of radius 5.
    CPoint MarkerCentre(int w, int h) const;

    // The left button pressed, or moved while held, at (mx, my) of a w x h
    // client area: the marker goes there, its radius at most 1.
    ENotify OnLButtonDown(int mx, int my, int w, int h);
    ENotify OnMouseMove(bool bLeftHeld, int mx, int my, int w, int h);
    ENotify OnLButtonUp() const { return kReleased; }

    // From the panel: true when the value changed (the control repaints).
    bool SetAngle(double angle);
    bool SetRadius(double radius);

    double m_dRadius = 0;   // 0..1 from the mouse; half the group's balance
    double m_dAngle = 0;    // degrees

private:
    // Unit coordinates of a pixel position: -1..1 across the disc.
    static double Unit(int i, int size);

    std::vector<uint8_t> m_picture;
    int m_nPictureWidth = 0, m_nPictureHeight = 0;
};
