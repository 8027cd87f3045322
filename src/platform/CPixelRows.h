#pragma once
#include <cstddef>
#include <cstdint>

// A view of an image's rows: the address of row 0 (the picture's top row),
// the signed distance in bytes from a row to the next (negative for a
// bottom-up store), the size and the bytes per pixel (6: three 16-bit
// samples; 4: display bytes). All a row kernel needs to walk the pixels.
struct CPixelRows {
    uint8_t* base = nullptr;
    ptrdiff_t stride = 0;
    int width = 0, height = 0, depth = 0;

    // Rows stored bottom-up, packed, from data (the first stored row is the
    // picture's last); without data or with an empty size, no rows (base
    // null) but the size.
    static CPixelRows BottomUp(void* data, int width, int height, int depth) {
        CPixelRows v;
        v.width = width, v.height = height, v.depth = depth;
        if (!data || width <= 0 || height <= 0) return v;
        v.stride = -ptrdiff_t(width) * depth;
        v.base = static_cast<uint8_t*>(data) - v.stride * (height - 1);
        return v;
    }

    // Rows stored top-down, packed, from data (the first stored row is row 0).
    static CPixelRows TopDown(const void* data, int width, int height, int depth) {
        CPixelRows v;
        v.width = width, v.height = height, v.depth = depth;
        if (!data || width <= 0 || height <= 0) return v;
        v.stride = ptrdiff_t(width) * depth;
        v.base = static_cast<uint8_t*>(const_cast<void*>(data));
        return v;
    }

    bool ok() const { return base != nullptr; }
    uint8_t* Row(int r) const { return base + r * stride; }
    uint16_t* Row16(int r) const { return reinterpret_cast<uint16_t*>(Row(r)); }
    uint8_t* Row8(int r) const { return Row(r); }
};

// The rows of a view as samples of type T: rows[r] is row r's first sample.
template <class T>
struct CRowsOf {
    CPixelRows view;
    const T* operator[](int r) const { return reinterpret_cast<const T*>(view.Row(r)); }
};
