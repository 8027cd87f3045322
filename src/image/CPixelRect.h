#pragma once

// Bounding box of computed or rendered pixels, in the field order the image
// keeps it: left, right, top, bottom. Empty when right <= left or bottom <= top.
struct CPixelRect {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x0, int x1, int y0, int y1) const {
        return x0 >= left && x1 <= right && y0 >= top && y1 <= bottom;
    }
    void SetEmpty() { left = right = top = bottom = 0; }
    bool operator==(const CPixelRect&) const = default;
};
