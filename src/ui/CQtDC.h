#pragma once
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QPoint>
#include <QRegion>
#include <vector>

#include "platform/CDC.h"
#include "platform/CSavedStates.h"

class QPainter;

// The engine's drawing device on a QPainter, pixel for pixel what CMemoryDC
// draws: bitmap bands are mapped to the destination with the engine's own
// nearest-pixel rule into a QImage that is drawn unscaled (Qt's scaling
// picks other source pixels); thin lines are the engine's pixels (Qt steps
// diagonals differently), wide ones Qt's with flat caps; rectangles exclude
// their right and bottom edges.
// Coordinates are the caller's (image coordinates for the panes); origin is
// the caller's point that lands on the painter's (0, 0).
class CQtDC : public CDC {
public:
    CQtDC(QPainter* pPainter, const CRect& clipBox, CPoint origin = {}, const QFont& font = QFont());
    ~CQtDC() override;

    CRect GetClipBox() const override;
    bool IsPrinting() const override { return m_bPrinting; }
    bool IsPreview() const override { return m_bPreview; }
    // On a printer (or its preview) bitmaps go to the device at their own
    // resolution and the device scales them, as a printer driver does.
    void SetPrinting(bool bPrinting, bool bPreview = false) {
        m_bPrinting = bPrinting || bPreview;
        m_bPreview = bPreview;
    }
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
        QRegion clip;
        CPen pen;
        CPoint pos;
        int stretchMode = 0;
    };
    void ApplyClip();
    // Printing: the bands of one picture that meet go to the device as one
    // bitmap (bands a few rows high vanish at a preview's scale).
    void FlushBits();
    void SendBits(int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc, int cxSrc, int cySrc,
                  const uint8_t* pBandBits, int bitmapWidth, int bandTop, int bandRows);
    void ApplyPen();
    void DrawLine(CPoint from, CPoint to);
    bool PatternOn();

    QPainter* m_pPainter;
    QRegion m_clip;
    CSavedStates<CState> m_saved;
    CPen m_pen;
    CPoint m_pos;
    QFont m_font;
    int m_nPatternStep = 0;
    bool m_bPrinting = false, m_bPreview = false;
    struct CPendingBits {
        std::vector<QImage> bands;
        QRectF target;            // device rectangle of the bands so far
        int left = 0, right = 0;  // source columns
        int bottom = 0;           // source row below the last band
        long long pixels = 0;
    } m_bits;
    std::vector<CPoint> m_line;
    std::vector<QPoint> m_points;
};
