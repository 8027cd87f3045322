/*
 * Draws into a block of RGBA bytes, limited by a clip region held as a list of disjoint
 * rectangles. Bitmap transfers and filled boxes, text included, intersect their target with the
 * clip rectangles and write straight into the buffer. Lines take another path: they are turned
 * into pixels, thinned by the pen's pattern, and tested one by one against the surface and the
 * region. The region starts as the full surface and can only shrink or return to a saved state,
 * and the direct writes depend on that for their bounds.
 */
#include "platform/CMemoryDC.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// The masks in the unscaled path of StretchBits take the lowest byte of a word to be the first one
// in memory.
static_assert(std::endian::native == std::endian::little, "pixel words are read little-endian");

CRect Intersect(const CRect& a, const CRect& b) {
    CRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? CRect{} : r;
}

// Appends the parts of a that lie outside b (at most four disjoint pieces).
void Subtract(const CRect& a, const CRect& b, std::vector<CRect>& out) {
    CRect cut = Intersect(a, b);
    if (cut.IsEmpty()) {
        out.push_back(a);
        return;
    }
    // The strips above and below take the full width of a, the side pieces just the height of the
    // cut, so no pixel is listed twice. Taking (2,3)-(6,7) out of (0,0)-(10,10) leaves
    // (0,0)-(10,3), (0,7)-(10,10), (0,3)-(2,7) and (6,3)-(10,7).
    if (a.top < cut.top) out.push_back({a.left, a.top, a.right, cut.top});
    if (cut.bottom < a.bottom) out.push_back({a.left, cut.bottom, a.right, a.bottom});
    if (a.left < cut.left) out.push_back({a.left, cut.top, cut.left, cut.bottom});
    if (cut.right < a.right) out.push_back({cut.right, cut.top, a.right, cut.bottom});
}

}  // namespace

// Nearest pixel centre.
int CMemoryDC::MapNearest(int d, int n, int m) {
    // This is (d + 0.5) * n / m rounded down, kept in integers by doubling both sides. With n = 10
    // and m = 4, offsets 0 to 3 show source pixels 1, 3, 6 and 8.
    return static_cast<int>((static_cast<long long>(2 * d + 1) * n) / (2LL * m));
}

// Stepped without dividing.
void CMemoryDC::MapColumns(int d0, int count, int n, int m, int base, std::vector<int>& out) {
    out.resize(count);
    const long long den = 2LL * m, step = 2LL * n;
    long long num = (2LL * d0 + 1) * n;
    // Quotient and remainder of MapNearest's fraction are carried along, so the results equal
    // MapNearest's exactly. For n = 10, m = 4 it starts at q = 1, r = 2 and adds 2 and 4 each
    // time, giving 1, 3, 6, 8.
    long long q = num / den, r = num % den;
    const long long qStep = step / den, rStep = step % den;
    for (int i = 0; i < count; i++) {
        out[i] = base + static_cast<int>(q);
        q += qStep;
        r += rStep;
        // Both r and rStep are below den, so their sum is below 2 * den and one carry is enough.
        if (r >= den) {
            q++;
            r -= den;
        }
    }
}

// Negative sizes become 0. The buffer is sized from the clamped members, so they must stay
// declared before m_bits.
CMemoryDC::CMemoryDC(int width, int height, uint8_t r, uint8_t g, uint8_t b)
    : m_nWidth(std::max(width, 0)), m_nHeight(std::max(height, 0)),
      m_bits(static_cast<size_t>(m_nWidth) * m_nHeight * 4) {
    m_clip.push_back({0, 0, m_nWidth, m_nHeight});
    Clear(r, g, b);
}

CMemoryDC::CRGBA CMemoryDC::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return {};
    const uint8_t* p = &m_bits[(static_cast<size_t>(y) * m_nWidth + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void CMemoryDC::Clear(uint8_t r, uint8_t g, uint8_t b) {
    for (size_t i = 0; i < m_bits.size(); i += 4) {
        m_bits[i] = r;
        m_bits[i + 1] = g;
        m_bits[i + 2] = b;
        m_bits[i + 3] = 255;
    }
}

void CMemoryDC::SetPrinting(bool bPrinting, bool bPreview) {
    // A preview counts as printing too, even when bPrinting is false.
    m_bPrinting = bPrinting || bPreview;
    m_bPreview = bPreview;
}

void CMemoryDC::IntersectClipRect(const CRect& rect) {
    std::vector<CRect> kept;
    for (const CRect& r : m_clip) {
        CRect c = Intersect(r, rect);
        if (!c.IsEmpty()) kept.push_back(c);
    }
    m_clip.swap(kept);
}

void CMemoryDC::ExcludeClipRect(const CRect& rect) {
    if (rect.IsEmpty()) return;
    std::vector<CRect> kept;
    // The pieces stay inside the rectangle they came from, so the list remains disjoint and within
    // the surface. StretchBits and FillRect index the buffer without a bounds check of their own
    // and rely on this.
    for (const CRect& r : m_clip) Subtract(r, rect, kept);
    m_clip.swap(kept);
}

bool CMemoryDC::IsVisible(int x, int y) const {
    for (const CRect& r : m_clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

CRect CMemoryDC::GetClipBox() const {
    CRect box;
    bool first = true;
    for (const CRect& r : m_clip) {
        // The first rectangle seeds the box; growing a default box instead would pull the origin
        // into it. An empty region gives the default box.
        if (first) {
            box = r;
            first = false;
            continue;
        }
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

int CMemoryDC::GetDeviceCaps(int index) const {
    // Values set through SetDeviceCaps win over the surface size and the 96 dots per inch below.
    auto it = m_caps.find(index);
    if (it != m_caps.end()) return it->second;
    switch (index) {
        case HORZRES: return m_nWidth;
        case VERTRES: return m_nHeight;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        default: return 0;
    }
}

void CMemoryDC::StretchBits(int xDst, int yDst, int cxDst, int cyDst, int xSrc, int ySrc,
                            int cxSrc, int cySrc, const uint8_t* pBandBits, int bitmapWidth,
                            int bandTop, int bandRows) {
    // Recorded before the checks, so a call that draws nothing is listed as well.
    m_transfers.push_back({{xDst, yDst, xDst + cxDst, yDst + cyDst},
                           {xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc},
                           bitmapWidth, bandTop, bandRows, m_nStretchMode});
    if (cxDst <= 0 || cyDst <= 0 || cxSrc <= 0 || cySrc <= 0 || !pBandBits) return;
    const CRect dst{xDst, yDst, xDst + cxDst, yDst + cyDst};
    const ptrdiff_t stride = static_cast<ptrdiff_t>(bitmapWidth) * 4;
    std::vector<int> columns;
    for (const CRect& clip : m_clip) {
        CRect d = Intersect(dst, clip);
        if (d.IsEmpty()) continue;
        const bool unscaled = cxDst == cxSrc;
        if (!unscaled) MapColumns(d.left - xDst, d.Width(), cxSrc, cxDst, xSrc, columns);
        for (int y = d.top; y < d.bottom; y++) {
            // The row is mapped through the whole source rectangle, not the band. An image can
            // therefore be sent as several calls with the same rectangles and different bands,
            // each filling in its own rows without seams.
            int sy = ySrc + MapNearest(y - yDst, cySrc, cyDst);
            if (sy < bandTop || sy >= bandTop + bandRows) continue;   // never read outside the band
            // The band's rows lie bottom-up in memory: pBandBits is the address of row bandTop,
            // and each following row is one stride lower.
            const uint8_t* row = pBandBits - (sy - bandTop) * stride;
            uint8_t* out = &m_bits[(static_cast<size_t>(y) * m_nWidth + d.left) * 4];
            const int first = xSrc + (d.left - xDst);
            // The whole run is checked against the bitmap once, so the fast loop needs no test per
            // pixel. Otherwise the loop below skips columns outside the bitmap and leaves their
            // destination pixels as they were.
            if (unscaled && first >= 0 && first + d.Width() <= bitmapWidth) {
                // Unscaled: blue, green, red, flag words become red, green, blue, 255.
                const uint8_t* p = row + static_cast<ptrdiff_t>(first) * 4;
                for (int n = d.Width(); n > 0; n--, p += 4, out += 4) {
                    uint32_t v;
                    std::memcpy(&v, p, 4);
                    v = ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu) | 0xff000000u;
                    std::memcpy(out, &v, 4);
                }
                continue;
            }
            for (int x = d.left; x < d.right; x++, out += 4) {
                int sx = unscaled ? first + (x - d.left) : columns[x - d.left];
                if (sx < 0 || sx >= bitmapWidth) continue;
                const uint8_t* p = row + sx * 4;
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 255;
            }
        }
    }
}

int CMemoryDC::SaveDC() {
    return m_saved.Save({m_clip, m_pen, m_pos, m_nStretchMode});
}

void CMemoryDC::RestoreDC(int saved) {
    CState s;
    // When Restore reports failure, the current state is left alone.
    if (!m_saved.Restore(saved, s)) return;
    m_clip = s.clip;
    m_pen = s.pen;
    m_pos = s.pos;
    m_nStretchMode = s.stretchMode;
}

void CMemoryDC::SelectPen(const CPen& pen) {
    m_pen = pen;
    m_nPatternStep = 0;
}

void CMemoryDC::MoveTo(int x, int y) {
    m_pos = {x, y};
    m_nPatternStep = 0;
}

void CMemoryDC::LineTo(int x, int y) {
    DrawLine(m_pos, {x, y});
    m_pos = {x, y};
}

void CMemoryDC::Rectangle(const CRect& rect) {
    if (rect.IsEmpty()) return;
    // Right and bottom are exclusive, so the outline runs through the last pixels inside them.
    int r = rect.right - 1, b = rect.bottom - 1;
    Polygon({{rect.left, rect.top}, {r, rect.top}, {r, b}, {rect.left, b}});
    // In that case the four corners coincide and Polygon's lines, which leave out their end
    // points, draw nothing.
    Plot(rect.left, rect.top, m_pen.m_r, m_pen.m_g, m_pen.m_b);   // a 1 x 1 rectangle
}

void CMemoryDC::Polyline(const std::vector<CPoint>& points) {
    m_nPatternStep = 0;
    for (size_t i = 1; i < points.size(); i++) DrawLine(points[i - 1], points[i]);
}

void CMemoryDC::Polygon(const std::vector<CPoint>& points) {
    if (points.empty()) return;
    m_nPatternStep = 0;
    for (size_t i = 1; i < points.size(); i++) DrawLine(points[i - 1], points[i]);
    // Lines leave out their end point, so this closing line also draws the last corner.
    DrawLine(points.back(), points.front());
}

void CMemoryDC::FillRect(const CRect& rect, uint8_t r, uint8_t g, uint8_t b) {
    for (const CRect& clip : m_clip) {
        CRect d = Intersect(rect, clip);
        for (int y = d.top; y < d.bottom; y++)
            for (int x = d.left; x < d.right; x++) {
                uint8_t* p = &m_bits[(static_cast<size_t>(y) * m_nWidth + x) * 4];
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = 255;
            }
    }
}

void CMemoryDC::TextOut(int x, int y, const std::string& text) {
    int i = 0;
    for (unsigned char c : text) {
        if ((c & 0xc0) == 0x80) continue;   // UTF-8 continuation byte: same character
        // Spaces still advance i. From x = 10, "A b" fills columns 10 to 14 and 22 to 26.
        if (c != ' ') FillRect({x + 6 * i, y, x + 6 * i + 5, y + 7}, m_pen.m_r, m_pen.m_g, m_pen.m_b);
        i++;
    }
}

bool CMemoryDC::PatternOn() {
    int step = m_nPatternStep++;
    switch (m_pen.m_nStyle) {
        case CPen::Dot: return step % 2 == 0;
        case CPen::Dash: return step % 8 < 6;
        default: return true;
    }
}

void CMemoryDC::LinePixels(CPoint from, CPoint to, std::vector<CPoint>& out) {
    // Bresenham, end point excluded.
    out.clear();
    int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    int err = dx + dy;
    int x = from.x, y = from.y;
    while (x != to.x || y != to.y) {
        out.push_back({x, y});
        // The sign of dy is negative, so err weighs both axes and one pass may step in x, y or
        // both. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0), (1,0) and (2,1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void CMemoryDC::DrawLine(CPoint from, CPoint to) {
    std::vector<CPoint> pixels;
    LinePixels(from, to, pixels);
    // The pattern advances for clipped pixels too, so clipping does not shift the dots and dashes
    // that remain visible.
    for (CPoint p : pixels)
        if (PatternOn()) Plot(p.x, p.y, m_pen.m_r, m_pen.m_g, m_pen.m_b);
}

void CMemoryDC::Plot(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || !IsVisible(x, y)) return;
    uint8_t* p = &m_bits[(static_cast<size_t>(y) * m_nWidth + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}
