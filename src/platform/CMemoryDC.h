#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "platform/CDC.h"
#include "platform/CSavedStates.h"

// A raster device in memory: width x height pixels of 4 bytes (red, green,
// blue, alpha 255), rows top-down without gaps. Used for off-screen
// rendering and by tests, which read pixels back and inspect the recorded
// bitmap transfers.
//
// Drawing rules (fixed so that callers can predict every pixel):
// - The clip region starts as the whole surface; it is a set of disjoint
//   rectangles, narrowed by IntersectClipRect and ExcludeClipRect and saved
//   and restored with SaveDC/RestoreDC together with the pen and position.
// - Lines are 1 pixel wide whatever the pen width; LineTo draws from the
//   current position up to, not including, the end point. Dot pens draw
//   every other pixel, dash pens 6 on and 2 off, the pattern running on over
//   connected segments and starting again at MoveTo and SelectPen.
// - Rectangle outlines the pixels of [left, right) x [top, bottom) along its
//   edges; Polyline joins the points (the last one excluded); Polygon also
//   joins the last point to the first. Neither uses the current position.
// - TextOut puts a filled 5 x 7 box in the pen colour for each character
//   other than a space, at 6-pixel steps, starting at (x, y).
class CMemoryDC : public CDC {
public:
    struct CRGBA {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const CRGBA&) const = default;
    };

    // One StretchBits call as the device received it.
    struct CTransfer {
        CRect dst, src;
        int bitmapWidth = 0, bandTop = 0, bandRows = 0;
        int stretchMode = 0;
    };

    // The nearest-pixel rule of StretchBits, for devices that build their own
    // bitmaps: the source index shown at destination offset d when n source
    // pixels are stretched over m destination pixels, and the same for count
    // consecutive offsets from d0 (base added to each).
    static int MapNearest(int d, int n, int m);
    static void MapColumns(int d0, int count, int n, int m, int base, std::vector<int>& out);

    // The pixels of a 1-pixel line from one point up to, not including, the other.
    static void LinePixels(CPoint from, CPoint to, std::vector<CPoint>& out);

    CMemoryDC(int width, int height, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const uint8_t* Bits() const { return m_bits.data(); }
    CRGBA GetPixel(int x, int y) const;   // outside the surface: all 0
    void Clear(uint8_t r, uint8_t g, uint8_t b);

    // Kind of device.
    void SetPrinting(bool bPrinting, bool bPreview = false);
    void SetDeviceCaps(int index, int value) { m_caps[index] = value; }

    // Narrows the clip region to its intersection with rect.
    void IntersectClipRect(const CRect& rect);
    bool IsVisible(int x, int y) const;

    std::vector<CTransfer> m_transfers;

    // CDC
    CRect GetClipBox() const override;
    bool IsPrinting() const override { return m_bPrinting; }
    bool IsPreview() const override { return m_bPreview; }
    int GetDeviceCaps(int index) const override;
    void StretchBits(int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc, int cxSrc,
                     int cySrc, const uint8_t* pBandBits, int bitmapWidth, int bandTop,
                     int bandRows) override;
    int SaveDC() override;
    void RestoreDC(int saved) override;
    void ExcludeClipRect(const CRect& rect) override;
    void SelectPen(const CPen& pen) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(const CRect& rect) override;
    void Polyline(const std::vector<CPoint>& points) override;
    void Polygon(const std::vector<CPoint>& points) override;
    void FillRect(const CRect& rect, uint8_t r, uint8_t g, uint8_t b) override;
    void TextOut(int x, int y, const std::string& text) override;

private:
    struct CState {
        std::vector<CRect> clip;
        CPen pen;
        CPoint pos;
        int stretchMode = 0;
    };

    void DrawLine(CPoint from, CPoint to);   // end point excluded, pattern runs on
    void Plot(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    bool PatternOn();

    int m_nWidth, m_nHeight;
    std::vector<uint8_t> m_bits;
    std::vector<CRect> m_clip;   // disjoint rectangles
    CSavedStates<CState> m_saved;
    CPen m_pen;
    CPoint m_pos;
    int m_nPatternStep = 0;
    bool m_bPrinting = false, m_bPreview = false;
    std::map<int, int> m_caps;
};
