/*
 * Draws the engine's bitmaps, lines, rectangles and text through a QPainter while keeping clip,
 * pen and position itself. On screen StretchBits picks the source pixels and draws at once. When
 * printing it hands each band to SendBits, which gathers adjoining bands in m_bits until FlushBits
 * draws them as one picture. The other drawing and state-changing calls that could overtake
 * waiting bands flush first, so the order on paper stays the order of the calls. Line drawing runs
 * through DrawLine, whose dash pattern counts on in m_nPatternStep from one segment to the next.
 */
#include "ui/CQtDC.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/CMemoryDC.h"

namespace {
// QRect takes a width and height here, so the exclusive right and bottom of CRect carry over
// without an off-by-one.
QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
}  // namespace

CQtDC::CQtDC(QPainter* pPainter, const CRect& clipBox, CPoint origin, const QFont& font)
    : m_pPainter(pPainter), m_clip(ToQRect(clipBox)), m_font(font) {
    // Moves the caller's origin to the painter's zero: with origin (100, 50) the point (110, 60)
    // lands on (10, 10). This comes before ApplyClip because the clip region is given in the
    // caller's coordinates.
    m_pPainter->translate(-origin.x, -origin.y);
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->setFont(m_font);
    ApplyClip();
    ApplyPen();
}

// The last waiting bands are drawn here, so the painter must still be active when this object is
// destroyed.
CQtDC::~CQtDC() { FlushBits(); }

void CQtDC::ApplyClip() { m_pPainter->setClipRegion(m_clip); }

void CQtDC::ApplyPen() {
    QPen pen(QColor(m_pen.m_r, m_pen.m_g, m_pen.m_b));
    // A width of 0 is raised to 1, because Qt takes a zero-width pen as cosmetic and would not
    // scale it.
    pen.setWidth(std::max(1, m_pen.m_nWidth));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setStyle(m_pen.m_nStyle == CPen::Dot ? Qt::DotLine : m_pen.m_nStyle == CPen::Dash ? Qt::DashLine : Qt::SolidLine);
    m_pPainter->setPen(pen);
}

CRect CQtDC::GetClipBox() const {
    QRect r = m_clip.boundingRect();
    // The far edges are computed from the size because QRect::right() and bottom() name the last
    // pixel inside, one less than CRect's exclusive edges.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int CQtDC::GetDeviceCaps(int index) const {
    const QPaintDevice* pDevice = m_pPainter->device();
    switch (index) {
        case HORZRES: return pDevice->width();
        case VERTRES: return pDevice->height();
        case LOGPIXELSX: return pDevice->logicalDpiX();
        case LOGPIXELSY: return pDevice->logicalDpiY();
        default: return 0;
    }
}

void CQtDC::StretchBits(int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc, int cxSrc,
                        int cySrc, const uint8_t* pBandBits, int bitmapWidth, int bandTop,
                        int bandRows) {
    if (cxDst <= 0 || cyDst <= 0 || cxSrc <= 0 || cySrc <= 0 || !pBandBits) return;
    if (m_bPrinting) {
        SendBits(xDst, yDst, cxDst, cyDst, xSrc, ySrc, cxSrc, cySrc, pBandBits, bitmapWidth, bandTop, bandRows);
        return;
    }
    // Only the visible part is built. The mapping below still uses offsets from xDst and yDst, so
    // clipping does not shift which source pixel a destination pixel gets.
    const QRect box = QRect(xDst, yDst, cxDst, cyDst) & m_clip.boundingRect();
    if (box.isEmpty()) return;
    // Rows the band does not hold stay transparent, so the device keeps what it had there.
    QImage band(box.width(), box.height(), QImage::Format_ARGB32);
    band.fill(Qt::transparent);
    std::vector<int> columns;
    CMemoryDC::MapColumns(box.left() - xDst, box.width(), cxSrc, cxDst, xSrc, columns);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(bitmapWidth) * 4;
    for (int y = 0; y < box.height(); y++) {
        const int sy = ySrc + CMemoryDC::MapNearest(box.top() + y - yDst, cySrc, cyDst);
        if (sy < bandTop || sy >= bandTop + bandRows) continue;
        // Rows are stored bottom-up: pBandBits points at row bandTop and each later row lies one
        // stride lower in memory. With a width of 100, row bandTop + 2 starts 800 bytes before
        // pBandBits.
        const uint8_t* row = pBandBits - (sy - bandTop) * stride;
        auto* out = reinterpret_cast<uint32_t*>(band.scanLine(y));
        for (int x = 0; x < box.width(); x++) {
            const int sx = columns[x];
            if (sx < 0 || sx >= bitmapWidth) continue;
            uint32_t v;
            // Copying the four bytes avoids reading a uint32_t through a pointer that may not be
            // aligned for it.
            std::memcpy(&v, row + sx * 4, 4);
            // The fourth byte is the no-data flag, not a transparency.
            out[x] = v | 0xff000000u;
        }
    }
    m_pPainter->drawImage(box.topLeft(), band);
}

void CQtDC::SendBits(int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc, int cxSrc, int cySrc,
                     const uint8_t* pBandBits, int bitmapWidth, int bandTop, int bandRows) {
    // Only the rows the band holds, each source pixel once.
    const int top = std::max(ySrc, bandTop), bottom = std::min(ySrc + cySrc, bandTop + bandRows);
    // The columns are cut to the bitmap as the rows are to the band, so the copy below stays
    // inside the source rows.
    const int left = std::max(xSrc, 0), right = std::min(xSrc + cxSrc, bitmapWidth);
    if (top >= bottom || left >= right) return;
    QImage band(right - left, bottom - top, QImage::Format_RGB32);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(bitmapWidth) * 4;
    for (int y = top; y < bottom; y++) {
        const uint8_t* row = pBandBits - (y - bandTop) * stride + left * 4;
        auto* out = reinterpret_cast<uint32_t*>(band.scanLine(y - top));
        std::memcpy(out, row, static_cast<size_t>(right - left) * 4);
        for (int x = 0; x < right - left; x++) out[x] |= 0xff000000u;   // the flag byte is no alpha
    }
    const double sx = static_cast<double>(cxDst) / cxSrc, sy = static_cast<double>(cyDst) / cySrc;
    // Scales the part that was kept, in fractions of a pixel. If 100 source rows go to 50 device
    // rows at yDst 0, a band of rows 20 to 29 gets top 10 and height 5.
    const QRectF target(xDst + (left - xSrc) * sx, yDst + (top - ySrc) * sy, (right - left) * sx, (bottom - top) * sy);
    // Bands that continue the last one downwards join it, up to a bounded size.
    constexpr long long kMaxPixels = 16LL << 20;
    CPendingBits& b = m_bits;
    // A band joins only if it has the same columns, starts at the source row where the last one
    // ended and meets it on the device within half a pixel. Otherwise it starts a new picture, as
    // it does when the sum would pass 16,777,216 pixels.
    const bool joins = !b.bands.empty() && left == b.left && right == b.right && top == b.bottom &&
                       std::abs(target.left() - b.target.left()) < 0.5 &&
                       std::abs(target.width() - b.target.width()) < 0.5 &&
                       std::abs(target.top() - b.target.bottom()) < 0.5 &&
                       b.pixels + band.width() * static_cast<long long>(band.height()) <= kMaxPixels;
    if (!joins) {
        // The flush comes before the new fields are set, since it resets m_bits, which b refers
        // to, and would wipe them.
        FlushBits();
        b.left = left;
        b.right = right;
        b.target = target;
    } else {
        b.target.setBottom(target.bottom());
    }
    b.bottom = bottom;
    b.pixels += band.width() * static_cast<long long>(band.height());
    b.bands.push_back(std::move(band));
}

void CQtDC::FlushBits() {
    CPendingBits& b = m_bits;
    if (b.bands.empty()) return;
    // Stacks the waiting bands into one image and lets the painter scale it once to the joined
    // target. All bands have the same columns, so each row is a plain copy. With nothing waiting
    // the method returns at once, which makes it cheap to call before every drawing step.
    int rows = 0;
    for (const QImage& band : b.bands) rows += band.height();
    QImage picture(b.right - b.left, rows, QImage::Format_RGB32);
    int y = 0;
    for (const QImage& band : b.bands)
        for (int r = 0; r < band.height(); r++, y++)
            std::memcpy(picture.scanLine(y), band.constScanLine(r), static_cast<size_t>(band.width()) * 4);
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_pPainter->drawImage(b.target, picture);
    b = CPendingBits();
}

int CQtDC::SaveDC() {
    // Waiting bands belong to the clip in force when they were sent, so they are drawn before the
    // state can change.
    FlushBits();
    return m_saved.Save({m_clip, m_pen, m_pos, m_nStretchMode});
}

void CQtDC::RestoreDC(int saved) {
    FlushBits();
    CState s;
    // If Restore refuses the number, the current clip, pen and position stay as they are.
    if (!m_saved.Restore(saved, s)) return;
    m_clip = s.clip;
    m_pen = s.pen;
    m_pos = s.pos;
    m_nStretchMode = s.stretchMode;
    ApplyClip();
    ApplyPen();
}

void CQtDC::ExcludeClipRect(const CRect& rect) {
    FlushBits();
    if (rect.IsEmpty()) return;
    m_clip -= ToQRect(rect);
    ApplyClip();
}

void CQtDC::SelectPen(const CPen& pen) {
    m_pen = pen;
    m_nPatternStep = 0;
    ApplyPen();
}

void CQtDC::MoveTo(int x, int y) {
    m_pos = {x, y};
    m_nPatternStep = 0;
}

void CQtDC::DrawLine(CPoint from, CPoint to) {
    if (m_pen.m_nWidth > 1) {
        // A wide line of no length is skipped, since Qt may still mark a point for it.
        if (from.x != to.x || from.y != to.y) m_pPainter->drawLine(from.x, from.y, to.x, to.y);
        return;
    }
    // Thin lines take the engine's pixels: Qt steps diagonals differently.
    CMemoryDC::LinePixels(from, to, m_line);
    m_points.clear();
    // PatternOn is called for the skipped pixels too, because each call advances the pattern by
    // one step.
    for (CPoint p : m_line)
        if (PatternOn()) m_points.emplace_back(p.x, p.y);
    if (!m_points.empty()) m_pPainter->drawPoints(m_points.data(), int(m_points.size()));
}

// Tells whether the next pixel of a thin line is drawn, and counts it. Dots draw steps 0, 2, 4;
// dashes draw steps 0 to 5 and leave out 6 and 7, then repeat.
bool CQtDC::PatternOn() {
    int step = m_nPatternStep++;
    switch (m_pen.m_nStyle) {
        case CPen::Dot: return step % 2 == 0;
        case CPen::Dash: return step % 8 < 6;
        default: return true;
    }
}

void CQtDC::LineTo(int x, int y) {
    FlushBits();
    // The pattern is not restarted here, so dashes run on over a chain of LineTo calls until
    // MoveTo or SelectPen resets them.
    DrawLine(m_pos, {x, y});
    m_pos = {x, y};
}

void CQtDC::Rectangle(const CRect& rect) {
    FlushBits();
    if (rect.IsEmpty()) return;
    if (rect.Width() <= 2 || rect.Height() <= 2) {
        // The outline is all of it (drawRect would draw nothing of a 1 x 1 one).
        m_pPainter->fillRect(ToQRect(rect), m_pPainter->pen().color());
        return;
    }
    if (m_pen.m_nWidth <= 1) {
        // The right and bottom edges are exclusive: a rectangle from 10 to 20 has its outline on
        // 10 and 19.
        const int r = rect.right - 1, b = rect.bottom - 1;
        Polygon({{rect.left, rect.top}, {r, rect.top}, {r, b}, {rect.left, b}});
        return;
    }
    // drawRect covers right and bottom as well: one pixel less each way.
    m_pPainter->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void CQtDC::Polyline(const std::vector<CPoint>& points) {
    FlushBits();
    m_nPatternStep = 0;
    for (size_t i = 1; i < points.size(); i++) DrawLine(points[i - 1], points[i]);
}

void CQtDC::Polygon(const std::vector<CPoint>& points) {
    FlushBits();
    if (points.empty()) return;
    m_nPatternStep = 0;
    for (size_t i = 1; i < points.size(); i++) DrawLine(points[i - 1], points[i]);
    DrawLine(points.back(), points.front());
}

void CQtDC::FillRect(const CRect& rect, uint8_t r, uint8_t g, uint8_t b) {
    FlushBits();
    if (!rect.IsEmpty()) m_pPainter->fillRect(ToQRect(rect), QColor(r, g, b));
}

void CQtDC::TextOut(int x, int y, const std::string& text) {
    FlushBits();
    QFontMetrics metrics(m_font);
    // The caller's y is the top of the text, while drawText wants the baseline, hence the added
    // ascent.
    m_pPainter->drawText(x, y + metrics.ascent(), QString::fromStdString(text));
}
