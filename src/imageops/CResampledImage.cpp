#include "imageops/CResampledImage.h"
#include "image/BilinearKernel.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

IMPLEMENT_SERIAL(CResampledImage, CImage, 1, false)

namespace {

constexpr int kCurrentFileVersion = 13;

CVistaloomApp* App(CVistaloomApp* pApp) { return pApp ? pApp : CVistaloomApp::Get(); }

// floor(v) as an int, or -1 when it cannot be held (absurd sizes stay empty).
int FloorToSize(double v) {
    if (!(v >= 0) || v > INT_MAX) return -1;
    return static_cast<int>(std::floor(v));
}

// Work buffer from the allocator, freed on scope exit.
struct CWorkBuffer {
    uint16_t* p = nullptr;
    ~CWorkBuffer() { CAllocator::Free(p); }
};

}  // namespace

// Source positions of one axis in 1/128 pixel, with the index ranges of the
// leading (before the first pixel centre), inner and trailing (at or after
// the last pixel centre) positions: positions never decrease, so the three
// kinds are contiguous.
struct CResampleGrid {
    std::vector<int> pos;
    int sourceSize = 0;
    int firstInner = 0, firstTrailing = 0;

    void Classify() {
        int n = static_cast<int>(pos.size());
        firstInner = 0;
        while (firstInner < n && pos[firstInner] < 0) firstInner++;
        firstTrailing = firstInner;
        while (firstTrailing < n && (pos[firstTrailing] >> 7) < sourceSize - 1) firstTrailing++;
    }
    // Careful method: floor(((i + 0.5) * s / n - 0.5) * 128), in floating point.
    static CResampleGrid Careful(int s, int n) {
        CResampleGrid g;
        g.sourceSize = s;
        g.pos.resize(n);
        for (int i = 0; i < n; i++)
            g.pos[i] = static_cast<int>(std::floor(((i + 0.5) * s / n - 0.5) * 128.0));
        g.Classify();
        return g;
    }
    // Quick method: (s * (128 i + 64)) / n - 64, in integers.
    static CResampleGrid Quick(int s, int n) {
        CResampleGrid g;
        g.sourceSize = s;
        g.pos.resize(n);
        for (int i = 0; i < n; i++)
            g.pos[i] = static_cast<int>(static_cast<long long>(s) * (128LL * i + 64) / n - 64);
        g.Classify();
        return g;
    }
};

namespace {

using Grid = CResampleGrid;

inline uint16_t Clamp(int v, int maxValue) {
    return static_cast<uint16_t>(v < 0 ? 0 : v > maxValue ? maxValue : v);
}

// One output row from one source row (leading and trailing rows): leading
// columns copy the first pixel, trailing ones the last, inner ones are
// interpolated horizontally. T is the source sample type, kPix the samples
// per source pixel (4 display bytes or 3 16-bit samples).
template <typename T, int kPix>
void ResampleOneRow(const T* src, const Grid& cols, int maxValue, uint16_t* out) {
    const int n = static_cast<int>(cols.pos.size());
    const T* first = src;
    const T* last = src + (cols.sourceSize - 1) * kPix;
    int i = 0;
    for (; i < cols.firstInner; i++, out += 3)
        for (int c = 0; c < 3; c++) out[c] = Clamp(first[c], maxValue);
    for (; i < cols.firstTrailing; i++, out += 3) {
        const int x = cols.pos[i], f = x & 127;
        const T* a = src + (x >> 7) * kPix;
        const T* b = a + kPix;
        for (int c = 0; c < 3; c++)
            out[c] = Clamp(Bilinear7::Round(Bilinear7::Step(a[c], b[c], f)), maxValue);
    }
    for (; i < n; i++, out += 3)
        for (int c = 0; c < 3; c++) out[c] = Clamp(last[c], maxValue);
}

template <typename T, int kPix>
void ResampleTwoRows(const T* r0, const T* r1, int g, const Grid& cols, int maxValue, uint16_t* out) {
    const int n = static_cast<int>(cols.pos.size());
    const int lastOffset = (cols.sourceSize - 1) * kPix;
    int i = 0;
    for (; i < cols.firstInner; i++, out += 3)
        for (int c = 0; c < 3; c++)
            out[c] = Clamp(Bilinear7::Round(Bilinear7::Step(r0[c], r1[c], g)), maxValue);
    for (; i < cols.firstTrailing; i++, out += 3) {
        const int x = cols.pos[i], f = x & 127, o = (x >> 7) * kPix;
        const T* a = r0 + o;
        const T* b = a + kPix;
        const T* cc = r1 + o;
        const T* d = cc + kPix;
        for (int c = 0; c < 3; c++) out[c] = Clamp(Bilinear7::Sample(a[c], b[c], cc[c], d[c], f, g), maxValue);
    }
    for (; i < n; i++, out += 3)
        for (int c = 0; c < 3; c++)
            out[c] = Clamp(Bilinear7::Round(Bilinear7::Step(r0[lastOffset + c], r1[lastOffset + c], g)), maxValue);
}

// The same inner rows in two passes, for grids with at least as many
// outputs as source columns (every careful pass, quick enlargements): first
// L = (c - a) g + 128 a for every source sample of the row pair (contiguous,
// so the compiler vectorises it), then each output from its two columns.
// The arithmetic is exactly that of ResampleTwoRows.
template <typename T>
void VerticalPass(const T* r0, const T* r1, int g, int n, int* v) {
    for (int k = 0; k < n; k++) v[k] = Bilinear7::Step(r0[k], r1[k], g);
}

template <int kPix>
void HorizontalPass(const int* v, const Grid& cols, int maxValue, uint16_t* out) {
    const int n = static_cast<int>(cols.pos.size());
    const int* last = v + (cols.sourceSize - 1) * kPix;
    int i = 0;
    for (; i < cols.firstInner; i++, out += 3)
        for (int c = 0; c < 3; c++) out[c] = Clamp(Bilinear7::Round(v[c]), maxValue);
    // Both columns lie in [0, 128 max], so the result lies in [0, max]: the
    // clamp of the direct form cannot act here.
    for (; i < cols.firstTrailing; i++, out += 3) {
        const int x = cols.pos[i], f = x & 127;
        const int* l = v + (x >> 7) * kPix;
        const int* r = l + kPix;
        for (int c = 0; c < 3; c++) out[c] = static_cast<uint16_t>(Bilinear7::Between(l[c], r[c], f));
    }
    for (; i < n; i++, out += 3)
        for (int c = 0; c < 3; c++) out[c] = Clamp(Bilinear7::Round(last[c]), maxValue);
}

// One output row from source row r0 alone (r1 null: before the first or after
// the last inner row) or from r0 and r1 at weight g; through the scratch
// row of n samples when there is one.
template <typename T, int kPix>
void ResampleRow(const T* r0, const T* r1, int g, const Grid& cols, int maxValue, int n, int* pScratch,
                 uint16_t* out) {
    if (!r1) {
        ResampleOneRow<T, kPix>(r0, cols, maxValue, out);
    } else if (pScratch) {
        VerticalPass(r0, r1, g, n, pScratch);
        HorizontalPass<kPix>(pScratch, cols, maxValue, out);
    } else {
        ResampleTwoRows<T, kPix>(r0, r1, g, cols, maxValue, out);
    }
}

}  // namespace

CResampledImage::CResampledImage() {
    m_bHasRecipe = true;
    m_bRotatable = false;
}

CResampledImage::CResampledImage(CImage* pSource, int width, int height, bool bHighQuality,
                                 int aspectMode, const std::string& name, int index, int count)
    : m_bHighQuality(bHighQuality), m_nAspectMode(aspectMode) {
    m_pSource = pSource;
    m_nWidth = width;
    m_nHeight = height;
    if (pSource) {
        m_pDoc = pSource->m_pDoc;
        m_pCorrection = pSource->m_pCorrection;
        CopyResolution(*pSource);
    }
    m_strName = name;
    m_nIndex = index;
    m_nCount = count;
    m_bDirty = true;
    m_bHasRecipe = true;
    m_bRotatable = false;
}

void CResampledImage::Serialize(CArchive& ar) {
    CImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteFlag(m_bHighQuality);
        ar << static_cast<int32_t>(m_nAspectMode);
        return;
    }
    const CPanoramaDoc* pDoc = static_cast<const CPanoramaDoc*>(ar.m_pDocument);
    int version = pDoc && pDoc->m_nFileVersion >= 1 ? pDoc->m_nFileVersion : kCurrentFileVersion;
    if (version >= 2) {
        m_bHighQuality = ar.ReadFlag();
        int32_t mode = 0;
        ar >> mode;
        m_nAspectMode = mode;
    }
    m_bDirty = true;
}

CImage* CResampledImage::Clone() const {
    CResampledImage* p = new CResampledImage();
    p->CopyFrom(this);
    return p;
}

void CResampledImage::CopyFrom(const CImage* pSrc) {
    CImage::CopyFrom(pSrc);
    if (pSrc && pSrc->IsKindOf(RUNTIME_CLASS(CResampledImage))) {
        const CResampledImage* p = static_cast<const CResampledImage*>(pSrc);
        m_bHighQuality = p->m_bHighQuality;
        m_nAspectMode = p->m_nAspectMode;
        m_nBoxWidth = p->m_nBoxWidth;
        m_nBoxHeight = p->m_nBoxHeight;
    }
}

void CResampledImage::Sample16(float x, float y, uint16_t out[3]) {
    if (m_nQuality == 0) Update(1);
    CImage::Sample16(x, y, out);
}

void CResampledImage::Sample8(float x, float y, uint8_t out[4]) {
    if (m_nQuality == 0) Update(1);
    CImage::Sample8(x, y, out);
}

void CResampledImage::PrepareSampling(bool b48) {
    if (m_nQuality == 0) Update(1);
    CImage::PrepareSampling(b48);
}

void CResampledImage::TargetSize(int ws, int hs, int& w, int& h) const {
    if (ws <= 0 || hs <= 0) return;
    if (m_nBoxWidth >= 1 && m_nBoxHeight >= 1) {
        if (static_cast<double>(hs) / m_nBoxHeight > static_cast<double>(ws) / m_nBoxWidth) {
            h = m_nBoxHeight;
            w = FloorToSize((static_cast<double>(m_nBoxHeight) * ws + hs * 0.5) / hs);
        } else {
            w = m_nBoxWidth;
            h = FloorToSize((static_cast<double>(m_nBoxWidth) * hs + ws * 0.5) / ws);
        }
    } else {
        ApplyAspect(m_nAspectMode, ws, hs, w, h);
    }
}

void CResampledImage::ApplyAspect(int mode, int ws, int hs, int& w, int& h) {
    if (ws <= 0 || hs <= 0) return;
    if (mode == 1)
        h = FloorToSize((static_cast<double>(hs) * w + ws * 0.5) / ws);
    else if (mode == 2)
        w = FloorToSize((static_cast<double>(ws) * h + hs * 0.5) / hs);
}

void CResampledImage::Update(int quality) {
    if (!m_pSource) {   // detached from its source: a plain image
        CImage::Update(quality);
        return;
    }
    if (m_nQuality < quality && !HasLostSource()) {
        m_bDirty = true;
        InvalidateComputed();
        if (!m_strPixelFile.empty()) {
            if (m_pDoc) m_pDoc->m_pendingDeletes.push_back(m_strPixelFile);
            m_strPixelFile.clear();
        }
        m_pSource->Update(quality);
    }
    if (!m_bDirty) return;
    if (!m_strPixelFile.empty()) {
        CImage::Update(0);
        if (!m_strPixelFile.empty()) return;
    }
    if (m_nWidth <= 0 || m_nHeight <= 0) return;
    m_nQuality = quality;
    m_pSource->Update(quality);

    const int ws = m_pSource->GetWidth(), hs = m_pSource->GetHeight();
    if (ws <= 0 || hs <= 0) return;   // nothing to resample: stays empty
    int w = m_nWidth, h = m_nHeight;
    TargetSize(ws, hs, w, h);
    if (w < 0 || h < 0 || !IsAcceptableSize(w, h)) {
        // The size rule can multiply a stored size by an extreme aspect
        // ratio: say so once and stay empty instead of ending the program.
        CHost::Get()->MessageBox("The resized image would be too large.", "Alert", EMessageIcon::Error,
                                 EMessageButtons::OK);
        m_nWidth = m_nHeight = 0;
        return;
    }
    if (w == 0 || h == 0) {   // the aspect rule left no pixels
        m_nWidth = w;
        m_nHeight = h;
        return;
    }
    if (!BeginCompute()) return;
    if (m_bHighQuality)
        ComputeCareful(w, h);
    else
        ComputeQuick(w, h);
    m_pSource->SwapOut();
}

bool CResampledImage::BeginCompute() {
    if (m_bDirty && !m_strPixelFile.empty()) {
        CImage::Update(0);
        if (!m_strPixelFile.empty()) return false;
    }
    m_bDirty = false;
    m_pSource->Update(0);
    if (Uses48BitStore())
        m_pSource->EnsureRect(0, 0, m_pSource->GetWidth(), m_pSource->GetHeight());
    else
        m_pSource->RenderDisplayAll();
    return true;
}

void CResampledImage::StepUnit() {
    if (m_nProgressDone % 100 == 0 && m_nProgressTotal > 0)
        App(m_pApp)->StepProgress(static_cast<float>(m_nProgressDone) / m_nProgressTotal);
    m_nProgressDone++;
}

void CResampledImage::ResampleRows(const CResampleGrid& cols, const CResampleGrid& rows, int row0,
                                   int row1, int w, uint16_t* pOut, bool bCountProgress,
                                   int* pScratch) {
    const bool b48 = Uses48BitStore();
    const int maxValue = b48 ? 65535 : 255;
    const int hs = rows.sourceSize;
    const int samples = cols.sourceSize * (b48 ? 3 : 4);
    for (int j = row0; j < row1; j++, pOut += static_cast<size_t>(w) * 3) {
        const int y = rows.pos[j];
        const bool single = j < rows.firstInner || j >= rows.firstTrailing;
        const int r0 = j < rows.firstInner ? 0 : single ? hs - 1 : (y >> 7);
        if (b48) {
            const uint16_t* a = m_pSource->GetRow16(r0);
            const uint16_t* b = single ? nullptr : m_pSource->GetRow16(r0 + 1);
            ResampleRow<uint16_t, 3>(a, b, y & 127, cols, maxValue, samples, pScratch, pOut);
        } else {
            const uint8_t* a = m_pSource->GetDisplayRow(r0);
            const uint8_t* b = single ? nullptr : m_pSource->GetDisplayRow(r0 + 1);
            ResampleRow<uint8_t, 4>(a, b, y & 127, cols, maxValue, samples, pScratch, pOut);
        }
        if (bCountProgress) StepUnit();
    }
}

// Rows of 16-bit samples (top-based, stride w * 3) into the own store.
void CResampledImage::StoreRows(const uint16_t* pRows, int w, int row0, int row1) {
    const size_t n = static_cast<size_t>(w) * 3;
    for (int j = row0; j < row1; j++, pRows += n) {
        const size_t stored = static_cast<size_t>(m_nHeight - 1 - j);
        if (m_pPixels && m_pPixels->m_pData) {
            // Computed samples keep bit 0 clear: it marks pixels without data.
            uint16_t* out = m_pPixels->m_pData + stored * n;
            for (size_t k = 0; k < n; k++) out[k] = pRows[k] & 0xfffe;
        } else if (m_pDisplay) {
            uint8_t* out = m_pDisplay + stored * w * 4;
            for (int i = 0; i < w; i++, out += 4) {
                out[0] = static_cast<uint8_t>(pRows[3 * i]);
                out[1] = static_cast<uint8_t>(pRows[3 * i + 1]);
                out[2] = static_cast<uint8_t>(pRows[3 * i + 2]);
                out[3] = 0;
            }
        }
    }
}

// Halves a w x h buffer of 16-bit pixels in place; the result lies at its
// start, rows packed. Decimate carries the regular case; a side of 2 (a
// 1-pixel target) has a single output, for which the filter's first-and-last
// rule does not apply: there the taps outside the row are left out and the
// weights of the remaining ones normalise (7-7 / 14), which is the same rule
// that gives 7-7-3 / 17 at the ends of longer rows.
void CResampledImage::Halve(uint16_t* pBuffer, int w, int h) {
    StartTimer(CTimingRecord::kDecimate);
    if (w >= 4 && h >= 4) {
        Decimate(pBuffer, true, w, h, pBuffer);
        StopTimer(CTimingRecord::kDecimate);
        return;
    }
    static const int kWeights[4] = {3, 7, 7, 3};
    const int m = w / 2, n = h / 2;
    for (int i = 0; i < h; i++) {
        const uint16_t* s = pBuffer + static_cast<size_t>(i) * w * 3;
        uint16_t* d = pBuffer + static_cast<size_t>(i) * m * 3;
        for (int j = 0; j < m; j++) {
            int sum[3] = {0, 0, 0}, weight = 0;
            for (int t = 0; t < 4; t++) {
                int k = 2 * j - 1 + t;
                if (k < 0 || k >= w) continue;
                weight += kWeights[t];
                for (int c = 0; c < 3; c++) sum[c] += kWeights[t] * s[k * 3 + c];
            }
            for (int c = 0; c < 3; c++) d[j * 3 + c] = static_cast<uint16_t>(sum[c] / weight);
        }
        if (m_bProgress) StepUnit();
    }
    const size_t stride = static_cast<size_t>(m) * 3;
    for (int r = 0; r < n; r++) {
        for (int col = 0; col < m; col++) {
            int sum[3] = {0, 0, 0}, weight = 0;
            for (int t = 0; t < 4; t++) {
                int k = 2 * r - 1 + t;
                if (k < 0 || k >= h) continue;
                weight += kWeights[t];
                for (int c = 0; c < 3; c++) sum[c] += kWeights[t] * pBuffer[k * stride + col * 3 + c];
            }
            for (int c = 0; c < 3; c++)
                pBuffer[r * stride + col * 3 + c] = static_cast<uint16_t>(sum[c] / weight);
        }
    }
    if (m_bProgress)
        for (int col = 0; col < m; col++) StepUnit();
    StopTimer(CTimingRecord::kDecimate);
}

int CResampledImage::Doublings(int ws, int hs, int w, int h) {
    int k = 0;
    for (long long wi = w, hi = h; wi > 0 && hi > 0 && (wi < ws || hi < hs); wi *= 2, hi *= 2) k++;
    return k;
}

void CResampledImage::ComputeCareful(int w, int h) {
    const int ws = m_pSource->GetWidth(), hs = m_pSource->GetHeight();
    CVistaloomApp* pApp = App(m_pApp);
    pApp->BeginProgress(0, BatchTitle("Resizing", "Resizing image %d of %d").c_str(), 0, "");
    m_bProgress = true;
    SetWidth(w);
    SetHeight(h);

    // Smallest power-of-two multiple of the target that covers the source;
    // the progress counts the resampled rows and the halvings' rows and columns.
    const int k = Doublings(ws, hs, w, h);
    long long wi = w, hi = h, total = 0;
    for (int i = 0; i < k; i++) {
        total += wi + 2 * hi;
        wi *= 2;
        hi *= 2;
    }
    total += hi;

    // Fewer doublings when memory is short, down to plain resampling; only
    // then is exhaustion reported.
    CWorkBuffer buffer;
    for (;;) {
        const bool fits = static_cast<unsigned long long>(wi) * hi <= CAllocator::kMaxImageBytes / 6;
        const size_t bytes = fits ? static_cast<size_t>(wi * hi * 6) : SIZE_MAX;
        if (fits) buffer.p = static_cast<uint16_t*>(CAllocator::TryAllocate(bytes));
        if (buffer.p) break;
        if (wi > w && hi > h) {
            total -= hi + wi / 2;
            wi /= 2;
            hi /= 2;
            continue;
        }
        buffer.p = static_cast<uint16_t*>(CAllocator::Allocate(bytes));
        break;
    }
    m_nProgressTotal = static_cast<int>(std::min<long long>(total, INT_MAX));
    m_nProgressDone = 0;

    const CResampleGrid cols = CResampleGrid::Careful(ws, static_cast<int>(wi));
    const CResampleGrid rows = CResampleGrid::Careful(hs, static_cast<int>(hi));
    // Every careful grid has at least as many columns as the source.
    int* pScratch = static_cast<int*>(CAllocator::Allocate(static_cast<size_t>(ws) * 4 * sizeof(int)));
    ResampleRows(cols, rows, 0, static_cast<int>(hi), static_cast<int>(wi), buffer.p, true, pScratch);
    CAllocator::Free(pScratch);
    while (w < wi || h < hi) {
        Halve(buffer.p, static_cast<int>(wi), static_cast<int>(hi));
        wi /= 2;
        hi /= 2;
    }
    StoreRows(buffer.p, w, 0, h);

    CAllocator::Free(buffer.p);
    buffer.p = nullptr;
    pApp->EndProgress();
    m_rcComputed = {0, w, 0, h};
    m_bProgress = false;
}

void CResampledImage::ComputeQuick(int w, int h) {
    const int ws = m_pSource->GetWidth(), hs = m_pSource->GetHeight();
    CVistaloomApp* pApp = App(m_pApp);
    SetWidth(w);
    SetHeight(h);
    std::string title = "Creating ";
    title.append(m_strName).append(" image");
    if (HasBatchNumbers())
        title.append(" ").append(std::to_string(m_nIndex)).append(" of ").append(std::to_string(m_nCount));
    pApp->BeginProgress(0, title.c_str(), 0, "");

    const CResampleGrid cols = CResampleGrid::Quick(ws, w);
    const CResampleGrid rows = CResampleGrid::Quick(hs, h);
    CWorkBuffer row;
    row.p = static_cast<uint16_t*>(CAllocator::Allocate(static_cast<size_t>(w) * 6));
    // Enlargements interpolate whole row pairs first; reductions only the
    // columns they use.
    int* pScratch = w >= ws ? static_cast<int*>(CAllocator::Allocate(static_cast<size_t>(ws) * 4 * sizeof(int)))
                            : nullptr;
    for (int j = 0; j < h; j++) {
        ResampleRows(cols, rows, j, j + 1, w, row.p, false, pScratch);
        StoreRows(row.p, w, j, j + 1);
        pApp->StepProgress(static_cast<float>(j + 1) / h);
    }
    CAllocator::Free(pScratch);
    m_rcComputed = {0, w, 0, h};
    pApp->EndProgress();
}

void CResampledImage::Describe(CFieldWriter& w) const {
    CImage::Describe(w);
    w.Bool("m_bHighQuality", m_bHighQuality);
    w.Int("m_nAspectMode", m_nAspectMode);
}
