/*
 * Correlates a source image with a kernel of up to 5 x 5 weights, in 16-bit or 8-bit samples.
 * Update takes the size from the source and asks for the whole rectangle; ComputeRect clips what
 * it is given, settles the weights once and passes the source rows to FilterRows. Rows are split
 * into border pixels, which test each tap, and an interior run over samples already converted to
 * doubles. Changing a setting first drops the computed pixels, so they are filtered again when
 * next needed.
 */
#include "imageops/CFilterImage.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

IMPLEMENT_SERIAL(CFilterImage, CImage, 1, false)

namespace {

// floor(v + 0.5) clamped to 0..maxValue; NaN gives 0. Without branches:
// sharpened noise clips often and unpredictably.
template <class T>
inline T Store(double v, unsigned maxValue) {
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so NaN becomes 0.0. The upper bound keeps the half because the cast truncates: with maxValue
    // 255, v = 254.6 gives 255.1 and then 255, while v = 300 is held at 255.5, also 255.
    const double t = std::min(std::max(0.0, v + 0.5), double(maxValue) + 0.5);
    return T(unsigned(t));
}

// A pixel within the margin: only the taps inside the image, divided by
// their weight when that is not 0.
template <class T, int N>
void BorderPixel(CRowsOf<T> rows, int W, int H, int x, int y, const double w[5][5], int m, T* dst,
                 unsigned maxValue) {
    double v0 = 0, v1 = 0, v2 = 0, ws = 0;
    for (int r = 2 - m; r <= 2 + m; r++) {
        const int sy = y + r - 2;
        if (sy < 0 || sy >= H) continue;
        for (int c = 2 - m; c <= 2 + m; c++) {
            const int sx = x + c - 2;
            if (sx < 0 || sx >= W) continue;
            const T* p = rows[sy] + size_t(sx) * N;
            const double k = w[r][c];
            v0 += k * p[0], v1 += k * p[1], v2 += k * p[2];
            ws += k;
        }
    }
    // With nine weights of 1/9, a corner pixel has four taps inside, so ws is 4/9 and the division
    // gives a flat area its own value back. Weights that cancel out leave the plain sums.
    if (ws != 0) v0 /= ws, v1 /= ws, v2 /= ws;
    dst[0] = Store<T>(v0, maxValue), dst[1] = Store<T>(v1, maxValue), dst[2] = Store<T>(v2, maxValue);
    if constexpr (N == 4) dst[3] = 0;
}

// Source rows converted once to doubles (3 per pixel) for the interior, in
// a ring of 2 m + 1 rows, so that each sample is converted once, not once
// per tap.
template <class T, int N>
class CDoubleRows {
public:
    CDoubleRows(CRowsOf<T> rows, int m, int xa, int xb) : m_rows(rows), m_nSlots(2 * m + 1), m_xa(xa), m_xb(xb) {
        m_pData = static_cast<double*>(
            CAllocator::Allocate(sizeof(double) * 3 * size_t(m_nSlots) * size_t(std::max(xb - xa, 1))));
    }
    ~CDoubleRows() { CAllocator::Free(m_pData); }
    CDoubleRows(const CDoubleRows&) = delete;
    CDoubleRows& operator=(const CDoubleRows&) = delete;

    // Row sy, indexed by image column (valid for columns xa..xb - 1).
    const double* Get(int sy) {
        // Any 2 m + 1 consecutive rows fall into different slots, so all rows around y are present
        // together. With m = 1, rows 4, 5, 6 use slots 1, 2, 0; one row further down only row 7 is
        // converted, replacing row 4 in slot 1. A pointer obtained for row 4 is then no longer
        // valid for it.
        const int slot = sy % m_nSlots;
        double* d = m_pData + size_t(slot) * 3 * size_t(m_xb - m_xa);
        if (m_nRowOf[slot] != sy) {
            const T* s = m_rows[sy] + size_t(m_xa) * N;
            for (int i = 0; i < m_xb - m_xa; i++, s += N)
                d[3 * i] = s[0], d[3 * i + 1] = s[1], d[3 * i + 2] = s[2];
            m_nRowOf[slot] = sy;
        }
        // Shifted back by xa pixels, so that callers index by image column.
        return d - 3 * ptrdiff_t(m_xa);
    }

private:
    CRowsOf<T> m_rows;
    int m_nSlots, m_xa, m_xb;
    int m_nRowOf[5] = {-1, -1, -1, -1, -1};
    double* m_pData = nullptr;
};

// Pixels [xa, xb) of an interior row: every tap inside, no test, no
// division. The row is a flat run of samples (3 per pixel), so each tap is
// one contiguous multiply-add over a chunk; every sum still adds its taps row
// by row, column by column, as the plain correlation does.
template <class T, int M>
void InteriorSpan(const double* const* src, int xa, int xb, const double w[5][5], T* dst, int stride,
                  unsigned maxValue) {
    constexpr int S = 2 * M + 1;
    constexpr int kChunk = 384;   // samples: the sums stay in the first-level cache
    double acc[kChunk];
    for (int j0 = 3 * xa; j0 < 3 * xb; j0 += kChunk) {
        const int n = std::min(kChunk, 3 * xb - j0);
        std::fill(acc, acc + n, 0.0);
        for (int r = 0; r < S; r++)
            for (int c = 0; c < S; c++) {
                // For M = 1 the offset 2 - M picks the middle 3 x 3 of the 5 x 5 table. Tap c lies
                // c - M pixels away at three samples each, so with c = 0 every sample reads the
                // same channel one pixel to its left.
                const double k = w[r + 2 - M][c + 2 - M];
                const double* p = src[r] + j0 + 3 * (c - M);
                for (int j = 0; j < n; j++) acc[j] += k * p[j];
            }
        // j0 is a multiple of 3 and so is every chunk: whole pixels.
        T* o = dst + size_t(j0 / 3) * stride;
        for (int j = 0; j < n; j += 3, o += stride) {
            o[0] = Store<T>(acc[j], maxValue), o[1] = Store<T>(acc[j + 1], maxValue);
            o[2] = Store<T>(acc[j + 2], maxValue);
            if (stride == 4) o[3] = 0;
        }
    }
}

// One row of the rectangle [x0, x1): border pixels with their tests, the
// interior through the converted rows.
template <class T, int N>
void FilterRow(CRowsOf<T> rows, CDoubleRows<T, N>& cache, int W, int H, int y, int x0, int x1,
               const double w[5][5], int m, T* dst, unsigned maxValue) {
    // With W = 10, m = 2 and a full row, columns 0 and 1 are border, 2 to 7 interior, 8 and 9
    // border again.
    int xs = std::max(x0, m), xe = std::min(x1, W - m);
    // A row too near the top or bottom, or without interior columns, is all border: the first loop
    // takes it whole and the later steps find nothing left.
    if (y < m || y >= H - m || xs >= xe) xs = xe = x1;
    for (int x = x0; x < xs; x++) BorderPixel<T, N>(rows, W, H, x, y, w, m, dst + size_t(x) * N, maxValue);
    if (xs < xe) {
        const double* src[5];
        for (int r = 0; r < 2 * m + 1; r++) src[r] = cache.Get(y + r - m);
        if (m == 2)
            InteriorSpan<T, 2>(src, xs, xe, w, dst, N, maxValue);
        else
            InteriorSpan<T, 1>(src, xs, xe, w, dst, N, maxValue);
    }
    for (int x = std::max(xe, x0); x < x1; x++)
        BorderPixel<T, N>(rows, W, H, x, y, w, m, dst + size_t(x) * N, maxValue);
}

template <class T, int N>
void FilterRows(CRowsOf<T> rows, CDoubleRows<T, N>& cache, int W, int H, int x, int y, int cx, int cy,
                const double w[5][5], int m, T* store, unsigned maxValue, CVistaloomApp* pProgress) {
    for (int j = y; j < y + cy; j++) {
        // The store holds the bottom row first, while rows are addressed from the top: with H =
        // 100, row 0 is written to row 99. The store has full image size even when only a part is
        // filtered.
        FilterRow<T, N>(rows, cache, W, H, j, x, x + cx, w, m, store + size_t(H - 1 - j) * size_t(W) * N, maxValue);
        if (pProgress && j % 100 == 0) pProgress->StepProgress(float(j + 1) / float(H));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and entry points

CFilterImage::CFilterImage() {
    m_bHasRecipe = true;
    m_bRotatable = false;
}

CFilterImage::CFilterImage(CImage* pSource) {
    m_bHasRecipe = true;
    m_bRotatable = false;
    m_bDirty = true;   // no pixels yet
    m_pSource = pSource;
    if (pSource) CopyResolution(*pSource);
}

// Without a shown image the size stays as constructed; without a project the settings keep the
// class defaults.
CFilterImage* CFilterImage::CreateEnhanced(CPanoramaDoc* pDoc, CImage* pShown) {
    CFilterImage* p = new CFilterImage(pShown);
    p->SetName("enhanced");
    p->SetDocument(pDoc);
    if (pShown) p->m_nWidth = pShown->GetWidth(), p->m_nHeight = pShown->GetHeight();
    if (pDoc) {
        p->SetCorrection(&pDoc->m_colorCorrection);
        p->SetFilterType(pDoc->m_nFilterType);
        p->SetKernel(&pDoc->m_dKernel[0][0]);
        p->SetHorizontalSymmetry(pDoc->m_bFilterHSym);
        p->SetVerticalSymmetry(pDoc->m_bFilterVSym);
        p->SetCircularSymmetry(pDoc->m_bFilterCircular);
        p->SetSeparable(pDoc->m_bFilterSeparable);
        p->SetNormalize(pDoc->m_bFilterNormalize);
        p->SetAmount(pDoc->m_dFilterAmount);
    }
    p->m_bDirty = true;
    return p;
}

bool CFilterImage::Approve() {
    OnRecipeChanged();
    return ApplyDecorations(&m_decorations);
}

void CFilterImage::StoreDefaults(CPanoramaDoc* pDoc) const {
    if (!pDoc) return;
    pDoc->m_nFilterType = m_nFilterType;
    std::memcpy(pDoc->m_dKernel, m_dKernel, sizeof m_dKernel);
    pDoc->m_bFilterHSym = m_bHorizontalSymmetry;
    pDoc->m_bFilterVSym = m_bVerticalSymmetry;
    pDoc->m_bFilterCircular = m_bCircularSymmetry;
    pDoc->m_bFilterSeparable = m_bSeparable;
    pDoc->m_bFilterNormalize = m_bNormalize;
    pDoc->m_dFilterAmount = m_dAmount;
}

// ---------------------------------------------------------------------------
// Settings

void CFilterImage::SetCircularSymmetry(bool b) { InvalidateComputed(); m_bCircularSymmetry = b; }
void CFilterImage::SetAmount(double amount) { InvalidateComputed(); m_dAmount = amount; }
void CFilterImage::SetHorizontalSymmetry(bool b) { InvalidateComputed(); m_bHorizontalSymmetry = b; }
void CFilterImage::SetKernel(const double kernel[25]) {
    InvalidateComputed();
    std::memcpy(m_dKernel, kernel, sizeof m_dKernel);
}
void CFilterImage::SetNormalize(bool b) { InvalidateComputed(); m_bNormalize = b; }
void CFilterImage::SetSeparable(bool b) { InvalidateComputed(); m_bSeparable = b; }
void CFilterImage::SetFilterType(int type) { InvalidateComputed(); m_nFilterType = type; }
void CFilterImage::SetVerticalSymmetry(bool b) { InvalidateComputed(); m_bVerticalSymmetry = b; }

void CFilterImage::Weights(const double kernel[5][5], int type, bool bNormalize, double out[5][5]) {
    const int m = Margin(type);
    double sum = 0;
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            // Weights outside the margin are zeroed and left out of the sum, so an outer ring left
            // over from 5 x 5 editing does not affect a 3 x 3 type.
            const bool used = std::abs(r - 2) <= m && std::abs(c - 2) <= m;
            out[r][c] = used ? kernel[r][c] : 0;
            sum += out[r][c];
        }
    // Nine ones sum to 9 and become 1/9 each. A kernel whose sum is 0 or negative is used as
    // given, which also rules out a division by zero.
    if (bNormalize && sum > 0)
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 5; c++) out[r][c] /= sum;
}

bool CFilterImage::MakeSharpen(double k[5][5], double x, bool bCentre) {
    if (x + 1 == 0) return false;
    if (bCentre) k[2][2] = x + 1;
    // The four diagonal and four edge weights add up to -x, so with a centre of x + 1 the kernel
    // sums to 1 and flat areas keep their value. For x = 1 that is 2 - 4 * 0.1036 - 4 * 0.1464 =
    // 1. The outer ring is not touched.
    const double diagonal = -x / (4 * (std::sqrt(2.0) + 1)), edge = -x / (4 + 2 * std::sqrt(2.0));
    k[1][1] = k[1][3] = k[3][1] = k[3][3] = diagonal;
    k[1][2] = k[2][1] = k[2][3] = k[3][2] = edge;
    return true;
}

// ---------------------------------------------------------------------------
// Pixels

bool CFilterImage::ApplyDecorations(const CDecorationList*) {
    // The list is not read, since the filter covers the whole source. The old buffers go before
    // the new size is taken, because they were allocated for the previous one. No pixels are
    // computed here.
    Invalidate();
    FreeBuffers();
    InvalidateDependents();
    if (m_pSource) m_nWidth = m_pSource->GetWidth(), m_nHeight = m_pSource->GetHeight();
    return true;
}

void CFilterImage::ComputeRect(int x, int y, int cx, int cy) {
    CImage* s = m_pSource;
    if (cx <= 0 || cy <= 0 || !s) return;
    const bool b45 = Uses48BitStore();
    if (!b45) s->RenderDisplayAll();
    const int W = m_nWidth, H = m_nHeight;
    // Tested before clipping, so a partial request from a view runs without a progress display.
    const bool progress = x == 0 && y == 0 && cx == W && cy == H;
    if (progress) {
        m_bProgress = true;
        m_pApp->BeginProgress(0, BatchTitle("Enhancing", "Enhancing image %d of %d").c_str(), 0, "");
    }
    StartTimer(CTimingRecord::kEnhance);
    // The pointer is tested again below, so nothing is written when there is still no store.
    if (b45 ? !m_pPixels : !m_pDisplay) AllocatePixels();
    double w[5][5];
    Weights(m_dKernel, m_nFilterType, m_bNormalize, w);
    const int m = Margin(m_nFilterType);

    // A part beyond the left edge is cut off: x = -5 with cx = 20 becomes x = 0 with cx = 15. The
    // remainder can be zero or negative, which the test for ok catches.
    if (x < 0) cx += x, x = 0;
    if (y < 0) cy += y, y = 0;
    cx = std::min(cx, W - x), cy = std::min(cy, H - y);

    // The source must be of this image's size (it was when the size was taken).
    CPixelRows rows;
    // Taps are bounded by W and H alone, so a smaller source would be read outside its rows. When
    // a condition fails, the existing pixels stay as they are.
    bool ok = cx > 0 && cy > 0 && s->GetWidth() == W && s->GetHeight() == H && (b45 ? m_pPixels != nullptr : m_pDisplay != nullptr);
    if (ok) {
        rows = s->PreparedRows(b45);
        ok = rows.ok();
    }
    if (ok) {
        // The interior reads columns x - m .. x + cx + m - 1.
        const int xa = std::max(x - m, 0), xb = std::min(x + cx + m, W);
        if (b45) {
            CDoubleRows<uint16_t, 3> cache(CRowsOf<uint16_t>{rows}, m, xa, xb);
            FilterRows<uint16_t, 3>(CRowsOf<uint16_t>{rows}, cache, W, H, x, y, cx, cy, w, m,
                                    m_pPixels->m_pData, 65535, progress ? m_pApp : nullptr);
        } else {
            CDoubleRows<uint8_t, 4> cache(CRowsOf<uint8_t>{rows}, m, xa, xb);
            FilterRows<uint8_t, 4>(CRowsOf<uint8_t>{rows}, cache, W, H, x, y, cx, cy, w, m,
                                   m_pDisplay, 255, progress ? m_pApp : nullptr);
        }
    }
    // Also reached when nothing was computed, because the steps above skip instead of returning; a
    // return added there would leave the progress display and the timer running.
    if (progress) {
        m_pApp->EndProgress();
        m_bProgress = false;
    }
    StopTimer(CTimingRecord::kEnhance);
}

void CFilterImage::Update(int quality) {
    if (!m_bHasRecipe) {
        CImage::Update(quality);
        return;
    }
    // Pixels and a pixel file made at a lower quality are dropped, and the source is brought to
    // the new quality before it is read. With a lost source they could not be made again, so what
    // exists is kept.
    if (m_nQuality < quality && !HasLostSource()) {
        m_bDirty = true;
        InvalidateComputed();
        DiscardPixelFile();
        if (m_pSource) m_pSource->Update(quality);
    }
    if (!m_bDirty) return;
    // A pixel file spares the filtering, as the base class handles it. If its name is empty after
    // that call, the pixels are computed below instead.
    if (!m_strPixelFile.empty()) {
        CImage::Update(quality);
        if (!m_strPixelFile.empty()) return;
    }
    // The size is taken afresh because ComputeRect refuses a source whose size differs from this
    // image's. Without a source the known size is kept.
    const int W = m_pSource ? m_pSource->GetWidth() : m_nWidth, H = m_pSource ? m_pSource->GetHeight() : m_nHeight;
    m_nWidth = W, m_nHeight = H;
    m_nQuality = quality;
    m_bDirty = false;
    SetWidth(W);
    SetHeight(H);
    EnsureRect(0, 0, W, H);
    m_rcComputed = {0, W, 0, H};
    if (m_pSource) m_pSource->SwapOut();
}

void CFilterImage::Sample16(float x, float y, uint16_t out[3]) {
    // At quality 0 the first sample triggers the computation at quality 1. The base class then
    // samples this image's own pixels, not the source's.
    if (m_nQuality == 0) Update(1);
    CImage::Sample16(x, y, out);
}

void CFilterImage::Sample8(float x, float y, uint8_t out[4]) {
    if (m_nQuality == 0) Update(1);
    CImage::Sample8(x, y, out);
}

void CFilterImage::PrepareSampling(bool b48) {
    if (m_nQuality == 0) Update(1);
    CImage::PrepareSampling(b48);
}

// ---------------------------------------------------------------------------
// Copies and record

CImage* CFilterImage::Clone() const { return CImage::Clone(); }

// A new setting has to be added here as well as in Serialize, or copies lose it.
void CFilterImage::CopyOwnMembers(const CFilterImage& s) {
    m_bHorizontalSymmetry = s.m_bHorizontalSymmetry;
    m_bVerticalSymmetry = s.m_bVerticalSymmetry;
    m_bCircularSymmetry = s.m_bCircularSymmetry;
    m_bSeparable = s.m_bSeparable;
    m_bNormalize = s.m_bNormalize;
    m_nFilterType = s.m_nFilterType;
    m_dAmount = s.m_dAmount;
    std::memcpy(m_dKernel, s.m_dKernel, sizeof m_dKernel);
}

void CFilterImage::CopyFrom(const CImage* pSrc) {
    if (!pSrc || pSrc == this) return;
    CImage::CopyFrom(pSrc);
    // An image of another class has no filter settings to give, so this one keeps its own.
    if (const CFilterImage* s = dynamic_cast<const CFilterImage*>(pSrc)) CopyOwnMembers(*s);
}

void CFilterImage::Serialize(CArchive& ar) {
    CImage::Serialize(ar);
    // This array's order is the archive's order for both writing and reading; rearranging it would
    // swap flags in projects already stored.
    bool* flags[] = {&m_bHorizontalSymmetry, &m_bVerticalSymmetry, &m_bCircularSymmetry, &m_bSeparable,
                     &m_bNormalize};
    if (ar.IsStoring()) {
        for (bool* f : flags) ar.WriteFlag(*f);
        ar << int32_t(m_nFilterType) << m_dAmount;
        for (auto& row : m_dKernel)
            for (double w : row) ar << w;
        return;
    }
    for (bool* f : flags) *f = ar.ReadFlag();
    int32_t type;
    ar >> type >> m_dAmount;
    m_nFilterType = type;
    for (auto& row : m_dKernel)
        for (double& w : row) ar >> w;
    // Makes the next Update fetch the pixels, from the pixel file or by filtering.
    m_bDirty = true;
}

void CFilterImage::Describe(CFieldWriter& w) const {
    CImage::Describe(w);
    w.Bool("m_bHorizontalSymmetry", m_bHorizontalSymmetry);
    w.Bool("m_bVerticalSymmetry", m_bVerticalSymmetry);
    w.Bool("m_bCircularSymmetry", m_bCircularSymmetry);
    w.Bool("m_bSeparable", m_bSeparable);
    w.Bool("m_bNormalize", m_bNormalize);
    w.Int("m_nFilterType", m_nFilterType);
    w.Double("m_dAmount", m_dAmount);
    std::vector<std::vector<double>> kernel;
    for (const auto& row : m_dKernel) kernel.emplace_back(std::begin(row), std::end(row));
    w.Rows("m_dKernel", kernel);
}
