/*
 * Supplies the doubles used by the decoration tests: a device that notes lines, rectangles and
 * polylines with their pen, an image that lives in plain buffers, and helpers to compare pens and
 * obtain a record. The device still paints, since each override passes the call on to CMemoryDC,
 * so a test can check figures and pixels together. The image counts or logs its calls, and it also
 * keeps the clip box in force at each scaled draw.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "image/CImage.h"
#include "image/decorations/CDecoration.h"
#include "platform/CArchive.h"
#include "platform/CMemoryDC.h"

// A raster device that also records the figures drawn on it, with the pen.
class CRecordingDC : public CMemoryDC {
public:
    struct CFigure {
        enum EKind { Rect, Line, Poly } kind;
        std::vector<CPoint> points;   // Rect: top-left, bottom-right; Line: from, to
        CPen pen;
    };

    CRecordingDC(int width = 64, int height = 64) : CMemoryDC(width, height) {}

    void SelectPen(const CPen& pen) override {
        m_pen = pen;
        CMemoryDC::SelectPen(pen);
    }
    void MoveTo(int x, int y) override {
        // The position is tracked here as well because a recorded line needs its starting point.
        m_pos = {x, y};
        CMemoryDC::MoveTo(x, y);
    }
    void LineTo(int x, int y) override {
        // The figure is stored before the position moves on, so connected lines each start where
        // the last one ended.
        m_figures.push_back({CFigure::Line, {m_pos, {x, y}}, m_pen});
        m_pos = {x, y};
        CMemoryDC::LineTo(x, y);
    }
    void Rectangle(const CRect& r) override {
        m_figures.push_back({CFigure::Rect, {{r.left, r.top}, {r.right, r.bottom}}, m_pen});
        CMemoryDC::Rectangle(r);
    }
    void Polyline(const std::vector<CPoint>& points) override {
        m_figures.push_back({CFigure::Poly, points, m_pen});
        CMemoryDC::Polyline(points);
    }

    std::vector<CFigure> m_figures;

private:
    CPen m_pen;
    CPoint m_pos;
};

inline bool SamePen(const CPen& a, const CPen& b) {
    return a.m_nStyle == b.m_nStyle && a.m_nWidth == b.m_nWidth && a.m_r == b.m_r && a.m_g == b.m_g &&
           a.m_b == b.m_b;
}

// A shown image whose display rows are a plain buffer (blue, green, red, flag).
class CPixelImage : public CImage {
public:
    // The products are formed in size_t, and both buffers start at zero, so an untouched image is
    // black.
    CPixelImage(int width, int height) : m_display(size_t(width) * height * 4, 0),
                                         m_samples(size_t(width) * height * 3, 0) {
        m_nWidth = width;
        m_nHeight = height;
    }
    // Sets the display and the 16-bit samples together so that they agree: 200 is stored as 200 *
    // 256 = 51200. The fourth display byte is left alone.
    void SetGrey(int x, int y, uint8_t v) {
        for (int ch = 0; ch < 3; ch++) {
            m_display[(size_t(y) * m_nWidth + x) * 4 + ch] = v;
            m_samples[(size_t(y) * m_nWidth + x) * 3 + ch] = uint16_t(v * 256);
        }
    }
    uint8_t* GetDisplayRow(int row) override { return &m_display[size_t(row) * m_nWidth * 4]; }
    uint16_t* GetRow16(int row) override { return &m_samples[size_t(row) * m_nWidth * 3]; }
    void InvalidateComputed() override { m_nInvalidations++; }
    // Paints the image black where the device lets it.
    void Draw(CDC* pDC, int bandMode) override {
        m_nDrawBandMode = bandMode;
        pDC->FillRect({0, 0, m_nWidth, m_nHeight}, 0, 0, 0);
    }
    void DrawScaled(CDC* pDC, float x, float y, float scale, int bandMode) override {
        m_drawCalls.push_back({x, y, scale, float(bandMode)});
        // The clip box is taken during the call, because a caller may restore the clip right
        // afterwards.
        m_drawClips.push_back(pDC->GetClipBox());
    }

    std::vector<uint8_t> m_display;
    std::vector<uint16_t> m_samples;
    int m_nInvalidations = 0;
    int m_nDrawBandMode = 0;
    std::vector<std::vector<float>> m_drawCalls;
    std::vector<CRect> m_drawClips;
};

// The record a decoration writes.
inline std::vector<uint8_t> RecordBytes(const CDecoration& d) {
    CArchive ar(CArchive::store);
    // One Serialize serves both loading and storing and so is not const; the storing archive makes
    // it write here.
    const_cast<CDecoration&>(d).Serialize(ar);
    return ar.GetBuffer();
}
