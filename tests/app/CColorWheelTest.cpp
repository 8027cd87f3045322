#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "app/CColorWheel.h"

namespace {

// Blue, green, red and the fourth byte of the picture at column i, row j
// counted from the top of the screen.
std::array<int, 4> At(CColorWheel& wheel, int w, int h, int i, int jFromTop) {
    const auto& picture = wheel.Picture(w, h);
    const uint8_t* p = &picture[(size_t(h - 1 - jFromTop) * size_t(w) + size_t(i)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A 71 x 71 control: x = (2i - 70) / 61, so column 35 is the centre and
// column 63 lies at 0.918 of the radius.
TEST(ColorWheelTest, PictureIsWhiteInTheMiddleGreyOutsideAndHuesOnTheRim) {
    CColorWheel wheel;
    const struct {
        const char* where;
        int i, j;
        std::array<int, 4> bgra;
    } cases[] = {
        {"centre", 35, 35, {255, 255, 255, 255}},
        {"corner, outside the disc", 0, 0, {192, 192, 192, 192}},
        // Right of the centre: u = 0, v = 1 - t; red full, the others v.
        {"right: red", 63, 35, {20, 20, 255, 0}},
        // Above the centre on the screen: the disc's y is up, u = 0.75:
        // red v + t/4, green v + 3t/4.
        {"top: yellowish green", 35, 7, {20, 197, 79, 0}},
        // Below: u = 2.25, red v + t/4, blue v + 3t/4.
        {"bottom: violet blue", 35, 63, {197, 20, 79, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(At(wheel, 71, 71, c.i, c.j), c.bgra) << c.where;
}

TEST(ColorWheelTest, PictureIsMadeOncePerSize) {
    CColorWheel wheel;
    const uint8_t* first = wheel.Picture(65, 60).data();
    EXPECT_EQ(wheel.Picture(65, 60).data(), first);
    EXPECT_EQ(wheel.Picture(80, 70).size(), 80u * 70u * 4u);
    // A control no larger than its margins still gets a picture.
    EXPECT_EQ(wheel.Picture(10, 4).size(), 10u * 4u * 4u);
}

TEST(ColorWheelTest, MouseSetsAngleClockwiseOnTheScreenAndRadiusUpToOne) {
    // 65 x 61: x = (2 mx - 64) / 55, y = (2 my - 60) / 51.
    const struct {
        int mx, my;
        double angle, radius;
    } cases[] = {
        {32, 30, 0, 0},          // the centre: no angle
        {59, 30, 0, 54.0 / 55},  // right
        {32, 55, 90, 50.0 / 51}, // below on the screen: 90 degrees clockwise
        {5, 30, 180, 54.0 / 55},
        {64, 60, 45.3, 1},       // beyond the rim: radius 1
    };
    for (const auto& c : cases) {
        CColorWheel wheel;
        wheel.m_dAngle = 77;
        EXPECT_EQ(wheel.OnLButtonDown(c.mx, c.my, 65, 61), CColorWheel::kDragging);
        EXPECT_NEAR(wheel.m_dAngle, c.angle, 0.5) << c.mx << "," << c.my;
        EXPECT_NEAR(wheel.m_dRadius, c.radius, 1e-9) << c.mx << "," << c.my;
    }
    CColorWheel wheel;
    EXPECT_EQ(wheel.OnMouseMove(false, 59, 30, 65, 61), CColorWheel::kNone);
    EXPECT_EQ(wheel.m_dRadius, 0);
    EXPECT_EQ(wheel.OnMouseMove(true, 59, 30, 65, 61), CColorWheel::kDragging);
    EXPECT_GT(wheel.m_dRadius, 0.9);
    EXPECT_EQ(wheel.OnLButtonUp(), CColorWheel::kReleased);
}

TEST(ColorWheelTest, MarkerLiesAtTheAngleClockwiseFromTheRight) {
    CColorWheel wheel;
    EXPECT_EQ(wheel.MarkerCentre(70, 70), (CPoint{35, 35}));
    wheel.m_dRadius = 0.2;
    wheel.m_dAngle = 30;
    // trunc((cos 30 * 0.2 + 1) * 30 + 5.5), trunc((sin 30 * 0.2 + 1) * 30 + 5.5)
    EXPECT_EQ(wheel.MarkerCentre(70, 70), (CPoint{40, 38}));
    EXPECT_FALSE(wheel.SetAngle(30));
    EXPECT_TRUE(wheel.SetRadius(1));
}

}  // namespace
