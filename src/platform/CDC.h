#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CPoint.h"
#include "platform/CRect.h"

// A pen: solid, dotted or dashed line of a width and an RGB colour.
struct CPen {
    enum EStyle { Solid, Dot, Dash };
    EStyle m_nStyle = Solid;
    int m_nWidth = 1;
    uint8_t m_r = 0, m_g = 0, m_b = 0;
};

// What the engine draws on: the screen, a print preview, a printer or a
// memory raster. The GUI implements it on QPainter; CMemoryDC draws into a
// plain RGBA buffer for tests and off-screen rendering.
class CDC {
public:
    enum EDeviceCap { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };

    virtual ~CDC() = default;

    virtual CRect GetClipBox() const = 0;
    virtual bool IsPrinting() const = 0;          // printing or print preview
    virtual bool IsPreview() const = 0;           // print preview only
    virtual int GetDeviceCaps(int index) const = 0;

    // Stretch modes; only plain copying (nearest pixel) is used for images.
    enum EStretchMode { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
    // Returns the previous mode.
    virtual int SetStretchMode(int mode) {
        int old = m_nStretchMode;
        m_nStretchMode = mode;
        return old;
    }
    int GetStretchMode() const { return m_nStretchMode; }

    // Sends rows of a 32-bit bottom-up bitmap (blue, green, red, flag per
    // pixel; bitmapWidth pixels per row, no gaps; the flag byte is not drawn)
    // to the device: the source rectangle (xSrc, ySrc, cxSrc, cySrc) in
    // top-based image coordinates is stretched to the destination rectangle
    // with plain copying, destination pixel d (counted from the rectangle's
    // edge) showing source pixel floor((d + 0.5) * cxSrc / cxDst), likewise
    // for rows. pBandBits points at the bitmap row that holds image row
    // bandTop; rows below it in the image lie at lower addresses (bottom-up)
    // and only image rows bandTop .. bandTop + bandRows - 1 may be read.
    // The device clips the destination to its clip region.
    virtual void StretchBits(int xDst, int yDst, int cxDst, int cyDst,
                             int xSrc, int ySrc, int cxSrc, int cySrc,
                             const uint8_t* pBandBits, int bitmapWidth,
                             int bandTop, int bandRows) = 0;

    // Clipping state.
    virtual int SaveDC() = 0;
    virtual void RestoreDC(int saved) = 0;
    virtual void ExcludeClipRect(const CRect& rect) = 0;

    // Figures.
    virtual void SelectPen(const CPen& pen) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void Rectangle(const CRect& rect) = 0;          // outline only
    virtual void Polyline(const std::vector<CPoint>& points) = 0;
    virtual void Polygon(const std::vector<CPoint>& points) = 0;  // outline only
    virtual void FillRect(const CRect& rect, uint8_t r, uint8_t g, uint8_t b) = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;

protected:
    int m_nStretchMode = BLACKONWHITE;
};
