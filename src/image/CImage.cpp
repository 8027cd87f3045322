#include "image/CImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <set>

#include "imageops/CColorCorrection.h"
#include "platform/CAllocator.h"
#include "platform/CRemovalBatch.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadPool.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

#include "image/decorations/CDecoration.h"
#include "image/decorations/CPanoramaView.h"
#include "image/decorations/CPreviewRect.h"
#include "image/CColumnBands.h"
#include "image/CImageReader.h"
#include "image/BilinearKernel.h"
#include "image/HalvingKernels.h"
#include "image/CPixelFileSearch.h"
#include "image/CReadAhead.h"

IMPLEMENT_SERIAL(CImage, CObject, 1, false)

namespace {

// Filled by the constructor and emptied by the destructor. The list has no lock. It is a local
// static, so it exists before the first image registers, whatever the order of static
// construction.
std::vector<CImage*>& LiveList() {
    static std::vector<CImage*> s_live;
    return s_live;
}

// Swap files written by this process: only these are deleted from disk at
// once; other names ending in "$" (from a project file) are left to the
// save's clean-up, which deletes only files generated for the project.
std::set<std::string>& SwapFiles() {
    static std::set<std::string> s_files;
    return s_files;
}

// One list per thread, so workers queue images without a lock. The list must therefore be fetched
// on the thread that filled it.
std::vector<CImage*>& DeferredSwapOuts() {
    thread_local std::vector<CImage*> t_images;
    return t_images;
}

bool EndsWithDollar(const std::string& s) { return !s.empty() && s.back() == '$'; }

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Byte count of a store of w x h pixels; refuses (as out of memory) what no
// store may ever be, before anything can overflow.
size_t StoreBytes(int w, int h, int bytesPerPixel) {
    // An empty image needs no store, so 0 is a normal answer: callers test for it or rule out
    // empty sizes beforehand.
    if (w <= 0 || h <= 0) return 0;
    if (!CImage::IsAcceptableSize(w, h)) CAllocator::OutOfMemory();
    return size_t(w) * size_t(h) * size_t(bytesPerPixel);
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CImage::CImage() {
    LiveList().push_back(this);
    m_pApp = CVistaloomApp::Get();
    m_pRenderedCorrection = new CColorCorrection;
}

CImage::~CImage() {
    delete m_pRenderedCorrection;
    m_pRenderedCorrection = nullptr;
    ReleasePixels();
    FreeDisplay();
    FreeRowBuffer();
    delete m_pThumbnail;
    m_pThumbnail = nullptr;
    DeleteDecorations();
    auto& live = LiveList();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The document holds bare pointers to these three images. One left behind would let a later
    // Touch swap out a deleted image.
    if (m_pDoc) {
        if (m_pDoc->m_pRecentImported == this) m_pDoc->m_pRecentImported = nullptr;
        if (m_pDoc->m_pPreviousImported == this) m_pDoc->m_pPreviousImported = nullptr;
        if (m_pDoc->m_pCurrentImage == this) m_pDoc->m_pCurrentImage = nullptr;
    }
    if (!m_strPixelFile.empty()) {
        if (!DeleteSwapFile(m_strPixelFile) && m_pDoc)
            m_pDoc->m_pendingDeletes.push_back(m_strPixelFile);
    }
}

const std::vector<CImage*>& CImage::LiveImages() { return LiveList(); }

// Divides the limit by the sizes instead of multiplying the sizes, so the test itself cannot
// overflow. Zero sizes are answered first, which also keeps the height from being a zero divisor.
bool CImage::IsAcceptableSize(int width, int height) {
    if (width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    // The larger store (6 bytes per pixel) decides, within what memory can hold.
    if (size_t(width) > CAllocator::kMaxImageBytes / 6 / size_t(height)) return false;
    return CAllocator::CanHold(size_t(width) * size_t(height) * 6);
}

// ---------------------------------------------------------------------------
// Small helpers

void CImage::ReleasePixels() {
    if (!m_pPixels) return;
    // Copies made by CopyFrom share this buffer, so the samples go with the last holder; the
    // others keep theirs.
    if (--m_pPixels->m_nRefCount <= 0) {
        CAllocator::Free(m_pPixels->m_pData);
        delete m_pPixels;
    }
    m_pPixels = nullptr;
}

void CImage::FreeDisplay() {
    CAllocator::Free(m_pDisplay);
    m_pDisplay = nullptr;
    m_nDisplayBytes = 0;
}

void CImage::FreeRowBuffer() {
    CAllocator::Free(m_pRowBuffer);
    m_pRowBuffer = nullptr;
}

void CImage::DeleteDecorations() {
    for (CDecoration* d : m_decorations) delete d;
    m_decorations.clear();
}

// False means that the name was not registered by this process and nothing was removed; callers
// then queue it with the document. A removed name also leaves the set, so a second call for it
// answers false.
bool CImage::DeleteSwapFile(const std::string& path) {
    if (!EndsWithDollar(path)) return false;
    auto& files = SwapFiles();
    auto it = files.find(path);
    if (it == files.end()) return false;
    CRemovalBatch::Remove(path);
    files.erase(it);
    return true;
}

void CImage::DiscardPixelFile() {
    if (m_strPixelFile.empty()) return;
    // The document's pending deletes and the swap files are the waiting thread's.
    if (CThreadPool::OnWorker()) return CTaskGraph::CallOnMain([this] { DiscardPixelFile(); });
    if (!DeleteSwapFile(m_strPixelFile) && m_pDoc)
        m_pDoc->m_pendingDeletes.push_back(m_strPixelFile);
    m_strPixelFile.clear();
}

// The image's own correction goes before the document's. Null when there is neither, which callers
// treat as uncorrected pixels.
CColorCorrection* CImage::ProjectCorrection() const {
    if (m_pCorrection) return m_pCorrection;
    return m_pDoc ? &m_pDoc->m_colorCorrection : nullptr;
}

void CImage::CopyProjectCorrection() {
    if (CColorCorrection* c = ProjectCorrection()) m_pRenderedCorrection->CopyFrom(c);
}

// m_pRenderedCorrection is a copy of the settings the display bytes were made with. When the
// current settings differ, the rendered rectangle is emptied, so this must run before
// m_rcDisplayed is relied on.
void CImage::SyncRenderedCorrection() {
    CColorCorrection* c = ProjectCorrection();
    if (c && !c->IsEqual(m_pRenderedCorrection)) {
        InvalidateDisplay();
        m_pRenderedCorrection->CopyFrom(c);
    }
}

uint16_t CImage::Background() const { return m_pDoc ? m_pDoc->m_wBackground : 0xffff; }

CPixelRows CImage::Rows(bool b48) const {
    if (b48) return CPixelRows::BottomUp(m_pPixels ? m_pPixels->m_pData : nullptr, m_nWidth, m_nHeight, 6);
    return CPixelRows::BottomUp(m_pDisplay, m_nWidth, m_nHeight, 4);
}

// Unlike Rows, this loads a dirty image first, but only for the 16-bit store. Display rows are
// handed out as they stand, rendered or not.
CPixelRows CImage::PreparedRows(bool b48) {
    Touch();
    if (b48 && m_bDirty) Update(0);
    return Rows(b48);
}

// Decided anew at each call from the document's settings and the image's name, so the answer can
// change while a store of the other kind is still held. Code that reads a store therefore also
// tests its pointer.
bool CImage::Uses48BitStore() const {
    if (!m_pDoc) return false;
    return m_pDoc->m_bUse45BitPixels || (!m_pDoc->m_bColorToolDisabled && m_strName == "imported");
}

void CImage::AllocateDisplay() {
    size_t bytes = StoreBytes(m_nWidth, m_nHeight, 4);
    if (bytes == 0) {
        FreeDisplay();
        return;
    }
    // Compares bytes, not dimensions: going from 4 x 4 to 2 x 8 pixels keeps the same 64-byte
    // buffer with its old contents. Callers fill or overwrite it and reset m_rcDisplayed
    // themselves.
    if (m_nDisplayBytes != bytes) {
        FreeDisplay();
        m_pDisplay = static_cast<uint8_t*>(CAllocator::Allocate(bytes));
        m_nDisplayBytes = bytes;
    }
}

// ---------------------------------------------------------------------------
// Setters

void CImage::SetWidth(int width) {
    // Allocates at once with the height held at this moment, so setting both dimensions allocates
    // twice. While the height is still 0 no pixel store is made. The old pixels are given up, and
    // the image counts as clean although it holds only fill.
    m_nWidth = width;
    m_bDirty = false;
    AllocatePixels();
}

void CImage::SetHeight(int height) {
    m_nHeight = height;
    m_bDirty = false;
    AllocatePixels();
}

void CImage::SetDocument(CPanoramaDoc* pDoc) { m_pDoc = pDoc; }

// The correction is borrowed: the destructor does not delete it, so it has to outlive the image.
// The thumbnail gets the same pointer, so that both are shown with the same settings.
void CImage::SetCorrection(CColorCorrection* pCorrection) {
    m_pCorrection = pCorrection;
    if (m_pThumbnail) m_pThumbnail->SetCorrection(pCorrection);
}

void CImage::SetArchiveSaveFlag(bool b) { m_bArchiveSaveFlag = b; }
void CImage::SetArchiveSaveMode(int mode) { m_nArchiveSaveMode = mode; }
void CImage::SetProjectSaveFlag(bool b) { m_bProjectSaveFlag = b; }
void CImage::SetProjectSaveMode(int mode) { m_nProjectSaveMode = mode; }

// ---------------------------------------------------------------------------
// Stores

void CImage::AllocatePixels() {
    m_bDirty = false;
    // memset repeats one byte, so a 16-bit sample gets the low byte twice: a background whose low
    // byte is 0x80 gives samples of 0x8080.
    const uint8_t fill = uint8_t(Background() & 0xff);
    if (Uses48BitStore() && m_nWidth > 0 && m_nHeight > 0) {
        size_t bytes = StoreBytes(m_nWidth, m_nHeight, 6);
        size_t samples = bytes / 2;
        // Detaches from a shared buffer instead of resizing or filling it, since copies made by
        // CopyFrom still read from it.
        if (m_pPixels && m_pPixels->m_nRefCount > 1) {
            m_pPixels->m_nRefCount--;   // the other holders keep their samples
            m_pPixels = nullptr;
        }
        if (!m_pPixels) m_pPixels = new SharedPixelBuffer;
        if (m_pPixels->m_nSamples != samples || !m_pPixels->m_pData) {
            CAllocator::Free(m_pPixels->m_pData);
            // Cleared before the new allocation, so that the buffer does not point at freed memory
            // if that fails. The test above looks at the pointer as well as the sample count, so a
            // later call allocates again.
            m_pPixels->m_pData = nullptr;
            m_pPixels->m_pData = static_cast<uint16_t*>(CAllocator::Allocate(bytes));
            m_pPixels->m_nSamples = samples;
        }
        if (!m_bSkipFill) std::memset(m_pPixels->m_pData, fill, bytes);
        FreeDisplay();
    } else {
        ReleasePixels();
        AllocateDisplay();
        if (m_pDisplay && !m_bSkipFill) std::memset(m_pDisplay, fill, m_nDisplayBytes);
        // Here the display bytes are the pixels themselves. Recording the current correction keeps
        // SyncRenderedCorrection from seeing a difference and emptying the displayed rectangle.
        CopyProjectCorrection();
    }
    // The new store holds fill at best, so neither rectangle may go on claiming computed or
    // rendered pixels.
    InvalidateComputed();
    InvalidateDisplay();
    FreeRowBuffer();
}

// Afterwards the image is dirty, so the next access goes through Update and needs a file or a
// recipe to get the pixels back. Samples shared with a copy survive there.
void CImage::FreeBuffers() {
    ReleasePixels();
    FreeDisplay();
    FreeRowBuffer();
    // What was computed or rendered is gone with the stores.
    m_rcComputed.SetEmpty();
    m_rcDisplayed.SetEmpty();
    m_bDirty = true;
}

void CImage::EnsureDisplayBuffer() {
    // Must come first: Update may allocate or free either store, which decides whether a display
    // is still missing below.
    if (m_bDirty) Update(0);
    if (m_nWidth > 0 && m_nHeight > 0 && !m_pDisplay) {
        AllocateDisplay();
        // Filled so that nothing unrendered is ever shown as garbage.
        if (m_pDisplay && !m_bSkipFill) std::memset(m_pDisplay, Background() & 0xff, m_nDisplayBytes);
        InvalidateDisplay();
    }
    // A rendering made with other settings is not taken for the current one.
    SyncRenderedCorrection();
}

void CImage::InvalidateDisplay() { m_rcDisplayed.SetEmpty(); }

void CImage::InvalidateComputed() {
    m_rcComputed.SetEmpty();
    InvalidateDisplay();
}

// ---------------------------------------------------------------------------
// Row and pixel access

// Set while a swap file is written: the writer's own row access must not
// reorder the recently touched images.
static std::atomic<int> s_nSwapWrites{0};

// Keeps the document's two latest photographs in memory. With A recent and B previous, touching C
// makes C recent and A previous, and B is swapped out. Touching one that is already in either
// place changes nothing, not even their order.
void CImage::Touch() {
    // The document's two recent photographs are the operation's thread's to
    // reorder; a worker's task releases what it read when it ends.
    if (CThreadPool::OnWorker()) return;
    if (!m_pDoc || s_nSwapWrites > 0 || m_strName != "imported") return;
    if (m_pDoc->m_pRecentImported == this || m_pDoc->m_pPreviousImported == this) return;
    CImage* pOut = m_pDoc->m_pPreviousImported;
    m_pDoc->m_pPreviousImported = m_pDoc->m_pRecentImported;
    m_pDoc->m_pRecentImported = this;
    // Called after both pointers have moved on, because IsSwappable refuses an image that is still
    // in one of the two places.
    if (pOut) pOut->SwapOut();
}

// Row 0 is the top row but is stored last: in an image 4 rows high it starts 3 rows into the
// buffer. Null for a row out of range or an image without 16-bit samples. The pointer lasts only
// as long as the store, and touching two other photographs may swap this one out.
uint16_t* CImage::GetRow16(int row) {
    Touch();
    if (m_bDirty) Update(0);
    if (!m_pPixels || row < 0 || row >= m_nHeight) return nullptr;
    return m_pPixels->m_pData + size_t(m_nHeight - 1 - row) * size_t(m_nWidth) * 3;
}

uint16_t* CImage::GetPixel16(int row, int x) {
    uint16_t* p = GetRow16(row);
    if (!p || x < 0 || x >= m_nWidth) return nullptr;
    return p + size_t(x) * 3;
}

// Neither updates nor renders, so the bytes are current only where RenderDisplay has already been.
uint8_t* CImage::GetDisplayRow(int row) {
    Touch();
    if (!m_pDisplay || row < 0 || row >= m_nHeight) return nullptr;
    return m_pDisplay + size_t(m_nHeight - 1 - row) * size_t(m_nWidth) * 4;
}

// Returns up to count pixels from column x on, corrected and widened to 16 bits. They start at the
// front of the row buffer, not at x. The next call overwrites them, and reallocating or freeing
// the stores frees the buffer.
const uint16_t* CImage::GetCorrectedRow(int row, int x, int count) {
    SyncRenderedCorrection();
    if (m_bDirty) Update(0);
    Touch();
    if (row < 0 || row >= m_nHeight || m_nWidth <= 0) return nullptr;
    if (!m_pRowBuffer)
        m_pRowBuffer = static_cast<uint16_t*>(CAllocator::Allocate(StoreBytes(m_nWidth, 1, 6)));
    x = std::max(x, 0);
    // Cuts the span at the right edge: for a width of 100, x = 90 and count = 20 give 10 pixels.
    // The caller is not told, so it has to apply the same limit. An empty span returns the buffer
    // with nothing written.
    count = std::min(count, m_nWidth - x);
    if (count <= 0) return m_pRowBuffer;
    const size_t offset = size_t(m_nHeight - 1 - row) * size_t(m_nWidth);
    uint16_t* out = m_pRowBuffer;
    if (Uses48BitStore() && m_pPixels) {
        const uint16_t* src = m_pPixels->m_pData + (offset + x) * 3;
        CColorCorrection* c = ProjectCorrection();
        if (c && !c->HasTables()) c->BuildTables();
        if (c) {
            c->CorrectRow16(src, out, count);
        } else {
            // The lowest bit is cleared here as in Sample16, where a set one marks a sample
            // outside the image.
            for (int i = 0; i < count * 3; i++) out[i] = uint16_t(src[i] & 0xfffe);
        }
    } else if (m_pDisplay) {
        // A 24-bit image shows its pixels as they are.
        const uint8_t* src = m_pDisplay + (offset + x) * 4;
        for (int i = 0; i < count; i++, src += 4, out += 3)
            for (int k = 0; k < 3; k++) out[k] = uint16_t(src[k] << 8);
    } else {
        return nullptr;
    }
    return m_pRowBuffer;
}

// ---------------------------------------------------------------------------
// Sampling

namespace {

// The fixed-point position of a sample: integer pixel and 7-bit weight.
struct SamplePos {
    int ix, iy, fx, fy;
};

// Pixel centres lie at half coordinates. For x = 10.75 the distance from the first centre is
// 10.25, so ix = 10 and fx = 0.25 * 128 = 32. Below 0.5 the weight would be negative, but Classify
// then picks a zone that does not use that axis.
SamplePos MakePos(float x, float y) {
    double dx = double(x) - 0.5, dy = double(y) - 0.5;
    SamplePos p;
    p.ix = int(dx);
    p.iy = int(dy);
    p.fx = int((dx - p.ix) * 128);
    p.fy = int((dy - p.iy) * 128);
    return p;
}

// Tells how many pixel centres surround a sample: four in the interior, two along the named axis
// in a band, one in a corner, none outside.
enum class EZone { Interior, BandX, BandY, Corner, Outside };

EZone Classify(float x, float y, int w, int h) {
    // Strictly between the first and last centre, so that the right neighbour exists: for w = 100,
    // x below 99.5 gives ix of at most 98, and ix + 1 is still a column.
    bool inX = x > 0.5f && double(x) < w - 0.5;
    bool inY = y > 0.5f && double(y) < h - 0.5;
    if (inX && inY) return EZone::Interior;
    // Written as a negated test on purpose: every comparison with NaN is false, so a NaN
    // coordinate lands outside rather than becoming an index.
    if (!(x >= 0 && x <= w && y >= 0 && y <= h)) return EZone::Outside;
    if (inX) return EZone::BandX;
    if (inY) return EZone::BandY;
    return EZone::Corner;
}

// Bilinear interpolation of the three channels of a bottom-up store with
// kStride elements per pixel; values are shifted left by `shift` first
// (8 for display bytes read as 16-bit values). Results are not clamped.
template <class T, int kStride>
void Interpolate(const T* data, int w, int h, EZone zone, const SamplePos& p, int c, int r,
                 int shift, int out[3]) {
    // Rows are stored bottom-up, so the row below in the picture lies earlier in memory. Callers
    // must have the zone right, as nothing is checked against the size here.
    auto at = [&](int col, int row) { return data + (size_t(h - 1 - row) * w + col) * kStride; };
    switch (zone) {
    case EZone::Interior: {
        const T* a0 = at(p.ix, p.iy);
        const T* a1 = at(p.ix, p.iy + 1);
        for (int k = 0; k < 3; k++) {
            out[k] = Bilinear7::Sample(a0[k] << shift, a0[kStride + k] << shift, a1[k] << shift,
                                       a1[kStride + k] << shift, p.fx, p.fy);
        }
        break;
    }
    case EZone::BandX: {
        const T* a = at(p.ix, r);
        for (int k = 0; k < 3; k++) {
            out[k] = Bilinear7::Round(Bilinear7::Step(a[k] << shift, a[kStride + k] << shift, p.fx));
        }
        break;
    }
    case EZone::BandY: {
        const T* a0 = at(c, p.iy);
        const T* a1 = at(c, p.iy + 1);
        for (int k = 0; k < 3; k++) {
            out[k] = Bilinear7::Round(Bilinear7::Step(a0[k] << shift, a1[k] << shift, p.fy));
        }
        break;
    }
    default: {
        const T* a = at(c, r);
        for (int k = 0; k < 3; k++) out[k] = a[k] << shift;
        break;
    }
    }
}

}  // namespace

void CImage::Sample16(float x, float y, uint16_t out[3]) {
    if (m_bDirty) Update(1);
    const int w = m_nWidth, h = m_nHeight;
    const EZone zone = Classify(x, y, w, h);
    const uint16_t* data = m_pPixels ? m_pPixels->m_pData : nullptr;
    if (zone == EZone::Outside || (!data && !m_pDisplay)) {
        // An odd value marks a sample outside the image or without any store; samples from inside
        // leave with the lowest bit cleared. Callers can tell the two apart by that bit.
        uint16_t b = uint16_t(Background() | 1);
        out[0] = out[1] = out[2] = b;
        return;
    }
    const SamplePos p = MakePos(x, y);
    // The nearest edge row and column, used in the half-pixel rim only, where a coordinate is
    // either at most 0.5 or within half a pixel of the far edge.
    const int r = y > 0.5f ? h - 1 : 0, c = x > 0.5f ? w - 1 : 0;
    int v[3];
    if (data)
        Interpolate<uint16_t, 3>(data, w, h, zone, p, c, r, 0, v);
    else
        Interpolate<uint8_t, 4>(m_pDisplay, w, h, zone, p, c, r, 8, v);   // a 24-bit image
    for (int k = 0; k < 3; k++) out[k] = uint16_t(Clamp(v[k], 0, 65535) & 0xfffe);
}

// Interpolates corrected display bytes instead of correcting interpolated samples. The fourth byte
// is the flag: 1 for background, 0 for a pixel of the image.
void CImage::Sample8(float x, float y, uint8_t out[4]) {
    if (m_bDirty) Update(1);
    const int w = m_nWidth, h = m_nHeight;
    const EZone zone = Classify(x, y, w, h);
    if (zone == EZone::Outside) {
        out[0] = out[1] = out[2] = uint8_t(Background() & 0xff);
        out[3] = 1;
        return;
    }
    const SamplePos p = MakePos(x, y);
    const int r = y > 0.5f ? h - 1 : 0, c = x > 0.5f ? w - 1 : 0;
    // Renders just the pixels the interpolation below reads, at most 2 x 2. For an area already
    // rendered the call returns early, so sampling point by point stays affordable.
    switch (zone) {
    case EZone::Interior: RenderDisplay(p.ix, p.iy, 2, 2); break;
    case EZone::BandX: RenderDisplay(p.ix, r, 2, 1); break;
    case EZone::BandY: RenderDisplay(c, p.iy, 1, 2); break;
    default: RenderDisplay(c, r, 1, 1); break;
    }
    if (!m_pDisplay) {
        out[0] = out[1] = out[2] = uint8_t(Background() & 0xff);
        out[3] = 1;
        return;
    }
    int v[3];
    Interpolate<uint8_t, 4>(m_pDisplay, w, h, zone, p, c, r, 0, v);
    for (int k = 0; k < 3; k++) out[k] = uint8_t(Clamp(v[k], 0, 255));
    out[3] = 0;
}

// ---------------------------------------------------------------------------
// Halving

void CImage::StepUnits(int units) {
    if (!m_bProgress) return;
    // Counts one at a time so that no multiple of 100 is skipped when many units arrive together.
    for (int i = 0; i < units; i++) {
        m_nProgressDone++;
        if (m_nProgressDone % 100 == 0 && m_pApp)
            m_pApp->StepProgress(m_nProgressTotal > 0 ? float(m_nProgressDone) / m_nProgressTotal : 0.0f);
    }
}

void CImage::CopyResolution(const CImage& source) {
    m_nResolutionUnit = source.m_nResolutionUnit;
    m_fXResolution = source.m_fXResolution;
    m_fYResolution = source.m_fYResolution;
}

// The format must match bPair: three integers for a pair, two otherwise. Image 3 of 8 passes 2, 3
// and 8 as a pair, or 3 and 8 alone. Longer titles are cut to fit the buffer.
std::string CImage::BatchTitle(const char* plain, const char* numbered, bool bPair) const {
    if (!HasBatchNumbers()) return plain;
    char title[128];
    if (bPair)
        std::snprintf(title, sizeof title, numbered, m_nIndex - 1, m_nIndex, m_nCount);
    else
        std::snprintf(title, sizeof title, numbered, m_nIndex, m_nCount);
    return title;
}

// Halves w x n pixels, widths first and heights second, into rows of w / 2 pixels with three
// samples each. Odd sizes round down: 7 x 5 becomes 3 x 2. A width of 1 produces nothing, while a
// single row is still written with half its width, so dst needs room for one row even then.
void CImage::Decimate(const void* src, bool source16, int w, int n, uint16_t* dst) {
    const int m = w / 2, mh = n / 2;
    if (m <= 0 || n <= 0 || !src || !dst) return;
    StartTimer(CTimingRecord::kDecimate);
    const size_t outRow = size_t(m) * 3;
    uint16_t* scratch = source16 ? static_cast<uint16_t*>(CAllocator::Allocate((size_t(w) * 3 + outRow) * 2))
                                 : nullptr;
    // First pass of one source row into o, one progress unit per row.
    // (True when the row's samples are at most 255.)
    auto halve = [&](int row, uint16_t* o) {
        bool small = true;
        if (source16)
            small = HalvingKernels::HalveRow16(static_cast<const uint16_t*>(src) + size_t(row) * w * 3, w, o, scratch);
        else
            HalvingKernels::HalveRow8(static_cast<const uint8_t*>(src) + size_t(row) * w * 4, w, o);
        StepUnits(1);
        return small;
    };
    if (mh == 0) {
        halve(0, dst);   // a single row: only the first pass
    } else {
        // Rows of the first pass go round four buffers, just ahead of the
        // second pass (output j reads rows 2 j - 1 .. 2 j + 2), so the
        // intermediate stays in cache and only output rows are written.
        auto* ring = static_cast<uint16_t*>(CAllocator::Allocate(4 * outRow * sizeof(uint16_t)));
        bool small[4] = {};
        int done = 0;
        auto h = [&](int k) -> const uint16_t* {
            // Matters for a source of two rows: the first output row asks for row 2 and gets row 1
            // again.
            k = std::min(k, n - 1);
            // Rows are halved strictly in order and once each; row k stays in slot k % 4 until row
            // k + 4 replaces it. A request may therefore go back at most three rows behind the
            // newest.
            for (; done <= k; done++) small[done % 4] = halve(done, ring + (done % 4) * outRow);
            return ring + (k % 4) * outRow;
        };
        for (int j = 0; j < mh; j++) {
            uint16_t* o = dst + size_t(j) * outRow;
            // The first output row has no source row above its pair, so three rows are used. With
            // a single output row this branch is the one taken, not the last.
            if (j == 0) {
                const uint16_t *a = h(0), *b = h(1), *c = h(2);
                HalvingKernels::ThreeTapRows(a, b, c, 7, 3, outRow, o);
            } else if (j < mh - 1) {
                // For j = 1 the first request halves up to row 4, leaving rows 1, 2, 3 and 4 in
                // slots 1, 2, 3 and 0. The other three requests then only look up their slots.
                const uint16_t *d = h(2 * j + 2), *a = h(2 * j - 1), *b = h(2 * j), *c = h(2 * j + 1);
                // The four rows in the ring are exactly the ones read.
                if (small[0] && small[1] && small[2] && small[3])
                    HalvingKernels::FourTapRowsSmall(a, b, c, d, outRow, o);
                else
                    HalvingKernels::FourTapRows(a, b, c, d, outRow, o);
            } else {
                // The last output row stops at row 2 j + 1 whether or not another follows: with n
                // = 5 it reads rows 1, 2 and 3, and row 4 is never halved.
                const uint16_t *c = h(2 * j + 1), *a = h(2 * j - 1), *b = h(2 * j);
                HalvingKernels::ThreeTapRows(a, b, c, 3, 7, outRow, o);
            }
        }
        // Rows the second pass never reads still count, as when every row was halved.
        StepUnits(n - done);
        CAllocator::Free(ring);
    }
    CAllocator::Free(scratch);
    StepUnits(m);   // one unit per column of the second pass
    StopTimer(CTimingRecord::kDecimate);
}

// ---------------------------------------------------------------------------
// Display rendering

void CImage::RenderSpan(int y, int xa, int xb, const CColorCorrection* c) {
    // Both stores must exist and the span must lie inside the image; RenderDisplay sees to that.
    // The same pixel offset serves both stores, times 3 samples or 4 bytes. Without a correction
    // the high byte of each sample is shown.
    if (xb <= xa) return;
    const size_t offset = (size_t(m_nHeight - 1 - y) * m_nWidth + xa);
    const uint16_t* s = m_pPixels->m_pData + offset * 3;
    uint8_t* d = m_pDisplay + offset * 4;
    const int n = xb - xa;
    if (!c) {
        for (int i = 0; i < n; i++, s += 3, d += 4) {
            d[0] = uint8_t(s[0] >> 8); d[1] = uint8_t(s[1] >> 8); d[2] = uint8_t(s[2] >> 8); d[3] = 0;
        }
    } else {
        c->CorrectRow8(s, d, n);   // the three modes of the correction; flag byte 0
    }
}

// Makes a rectangle of the display current. The rendered area is kept as one rectangle, so it
// grows to the box around the old area and the request, and only pixels outside the old area are
// rendered. With columns 0 to 10 done, a request for 20 to 30 of the same rows renders 10 to 30.
void CImage::RenderDisplay(int x, int y, int cx, int cy) {
    SyncRenderedCorrection();
    if (m_bDirty) Update(0);
    const int x0 = std::max(x, 0), x1 = std::min(x + cx, m_nWidth);
    const int y0 = std::max(y, 0), y1 = std::min(y + cy, m_nHeight);
    if (x1 <= x0 || y1 <= y0) return;
    const bool b48 = Uses48BitStore();
    if (b48 && !m_pDisplay) {
        AllocateDisplay();
        if (m_pDisplay) std::memset(m_pDisplay, Background() & 0xff, m_nDisplayBytes);
        InvalidateDisplay();
    }
    if (m_rcDisplayed.Contains(x0, x1, y0, y1) && !m_rcDisplayed.IsEmpty()) return;
    const CPixelRect before = m_rcDisplayed;
    CPixelRect old = before;
    // An empty rectangle is moved to the request's corner with no area, so that whatever bounds it
    // held cannot stretch the union.
    if (old.IsEmpty()) old = {x0, x0, y0, y0};
    CPixelRect u{std::min(x0, old.left), std::max(x1, old.right), std::min(y0, old.top), std::max(y1, old.bottom)};
    // Asks for the whole union, not just the request, because the gap between the two areas is
    // rendered as well.
    EnsureRect(u.left, u.top, u.right - u.left, u.bottom - u.top);
    if (!b48) return;   // a 24-bit image's display is its pixels
    if (!m_pDisplay) {
        AllocateDisplay();
        if (m_pDisplay) std::memset(m_pDisplay, Background() & 0xff, m_nDisplayBytes);
    }
    if (!m_pPixels || !m_pDisplay) return;
    // A computation that reallocated the stores took the old rendering with it.
    if (m_rcDisplayed != before) old = {u.left, u.left, u.top, u.top};

    CColorCorrection* c = ProjectCorrection();
    if (c && !c->HasTables()) c->BuildTables();
    // Counts newly rendered pixels only. Growing from 100 x 100 to 1000 x 600 gives 590000, enough
    // for a progress bar; small additions to a large rendering show none.
    const long long fresh = (long long)(u.right - u.left) * (u.bottom - u.top) -
                            (long long)(old.right - old.left) * (old.bottom - old.top);
    const bool progress = fresh > 499999 && m_pApp;
    if (progress) m_pApp->BeginProgress(0, "Applying color correction", 0, "");
    const int rows = u.bottom - u.top;
    for (int row = u.top; row < u.bottom; row++) {
        // Rows that cross the old area are rendered to its left and right only; rows above or
        // below it are rendered in full.
        if (row >= old.top && row < old.bottom) {
            RenderSpan(row, u.left, old.left, c);
            RenderSpan(row, old.right, u.right, c);
        } else {
            RenderSpan(row, u.left, u.right, c);
        }
        int done = row - u.top + 1;
        if (progress && done % 100 == 0) m_pApp->StepProgress(float(done) / rows);
    }
    m_rcDisplayed = u;
    if (progress) m_pApp->EndProgress();
}

void CImage::RenderDisplayAll() { RenderDisplay(0, 0, m_nWidth, m_nHeight); }

// ---------------------------------------------------------------------------
// Obtaining pixels

void CImage::Improve(int quality) {
    // Cleared before any sampling: Sample16 and Sample8 call Update on a dirty image, which would
    // come straight back here.
    m_bDirty = false;
    AllocatePixels();
    CopyProjectCorrection();
    // The file holds the pixels this pass replaces. Kept, it would be read back in place of the
    // improved ones after the stores are freed.
    DiscardPixelFile();
    const std::string title = BatchTitle("Improving quality", "Improving quality of image %d of %d");
    StartTimer(CTimingRecord::kHighQuality);
    m_pApp->BeginProgress(0, title.c_str(), 0, "");
    const bool b48 = Uses48BitStore() && m_pPixels;
    const int w = m_nWidth;
    if (SamplesSources() && (b48 || m_pDisplay) && CColumnBands::Applies(w)) {
        CReadAhead::ReadPhotographs(*this);
        // Runs on the calling thread before the bands start, so that the tasks find the stores
        // loaded instead of filling them themselves.
        PrepareSampling(b48);
        CColumnBands::Run(
            w, [this, b48](int x0, int x1) { ImproveColumns(x0, x1, b48); },
            [this](float fraction) { m_pApp->StepProgress(fraction); });
    } else {
        for (int x = 0; x < w; x++) {
            ImproveColumns(x, x + 1, b48);
            m_pApp->StepProgress(float(x + 1) / w);
        }
    }
    // The whole store now holds improved pixels: nothing may recompute it.
    m_rcComputed = {0, w, 0, m_nHeight};
    // Improved 16-bit samples still have to be rendered, whereas in a 24-bit image the bytes just
    // written are the display.
    if (b48)
        InvalidateDisplay();
    else
        m_rcDisplayed = {0, w, 0, m_nHeight};
    m_nQuality = quality;
    m_pApp->EndProgress();
    StopTimer(CTimingRecord::kHighQuality);
}

// Samples at pixel centres, hence the added 0.5, and writes straight into the store. A call writes
// to its own columns only, so bands can share rows without touching the same pixel.
void CImage::ImproveColumns(int x0, int x1, bool b48) {
    const int w = m_nWidth, h = m_nHeight;
    for (int y = 0; y < h; y++) {
        for (int x = x0; x < x1; x++) {
            const size_t at = size_t(h - 1 - y) * w + x;
            if (b48) {
                Sample16(x + 0.5f, y + 0.5f, m_pPixels->m_pData + at * 3);
            } else if (m_pDisplay) {
                uint8_t px[4];
                Sample8(x + 0.5f, y + 0.5f, px);
                std::memcpy(m_pDisplay + at * 4, px, 4);
            }
        }
    }
}

// Does ahead of time what sampling would do on first use. With the whole display rendered,
// RenderDisplay inside Sample8 finds its rectangle covered and returns without changing anything.
void CImage::PrepareSampling(bool b48) {
    if (m_bDirty) Update(1);
    if (!b48) RenderDisplayAll();
}

// Reads m_strPixelFile through the search for moved files. Answers whether a
// reader could be opened; the read itself leaves m_bDirty set when it failed.
bool CImage::ReadPixelFile() {
    m_bIncomplete = false;
    CImageReader* reader = OpenPixelFile(this);
    if (!reader) return false;
    bool ok = false;
    switch (reader->m_nKind) {
    case CImageReader::kTiff: ok = ReadTIFF(*reader); break;
    case CImageReader::kJpeg: ok = ReadJPEG(*reader); break;
    case CImageReader::kBmp: ok = ReadBMP(*reader); break;
    default: break;
    }
    CloseImageReader(reader);
    // A file of a kind not handled above ends up here too and counts as damaged.
    if (!ok) m_bDirty = true;
    return true;
}

void CImage::Update(int quality) {
    if (!m_bDirty && m_nQuality >= quality) return;
    if (!m_bDirty && !m_bHasRecipe) {
        // No recipe to improve from: the pixels held are the only ones.
        m_nQuality = quality;
        return;
    }
    if (m_nQuality < quality && m_bHasRecipe) {
        if (!HasLostSource()) {
            Improve(quality);
            return;
        }
        // The pixels held (or saved) are the best there will be: keep them.
        if (!m_bDirty) return;
    }
    if (!m_strPixelFile.empty()) {
        // Cleared during the read so that row access by the reader does not enter Update again.
        // ReadPixelFile sets it once more on failure.
        m_bDirty = false;
        if (ReadPixelFile()) {
            if (!m_bDirty && m_bIncomplete && m_bHasRecipe) {
                // Part of a saved or swapped image could not be read: the
                // file is forgotten and the image recomputed from its recipe.
                DiscardPixelFile();
                FreeBuffers();
                m_bIncomplete = false;
                m_bDirty = true;
                return;
            }
            if (!m_bDirty) {
                m_bStandIn = false;
                CColorCorrection identity;
                if (!m_pRenderedCorrection->IsEqual(&identity)) InvalidateDisplay();
            } else if (m_pApp && m_pApp->m_nAbortRequest == 2) {
                // Cancelled: read again at the next use. Until then the rows
                // handed out still point into a store (background).
                if (!m_pPixels && !m_pDisplay) AllocatePixels();
                m_bDirty = true;
            } else if (m_bHasRecipe) {
                // A damaged file of an image that can be recomputed is forgotten.
                DiscardPixelFile();
                return;
            } else {
                // A damaged file of a photograph: a light-grey image of its size
                // until the file is tried again (after the next invalidation),
                // not a new read and message at every row access.
                FillLightGrey();
            }
            // A photograph has nothing better than its file, so it counts as quality 1 and later
            // requests for that level return at once.
            if (!m_bHasRecipe) m_nQuality = 1;
            return;
        }
        if (m_bHasRecipe) {
            // A lost swap or saved file: recompute from the recipe.
            m_strPixelFile.clear();
            m_bDirty = true;
            return;
        }
    }
    if (m_bHasRecipe) return;   // computed lazily through EnsureRect
    // Reached when there is no recipe and either no file name or a file that could not be opened.
    FillLightGrey();
}

bool CImage::HasLostSource() const {
    const CImage* root = m_pSource;
    for (size_t steps = 0; root && root->m_pSource && steps < LiveList().size(); steps++) root = root->m_pSource;
    return root && !root->m_bHasRecipe && (root->m_bStandIn || (root->m_bDirty && root->m_strPixelFile.empty()));
}

// The two setters reallocate the store and clear m_bDirty, so the file is not tried again at each
// access. Marking everything as computed keeps EnsureRect from working on the grey. m_bStandIn has
// SwapOut free the image without writing it to a file.
void CImage::FillLightGrey() {
    SetWidth(m_nWidth);
    SetHeight(m_nHeight);
    const uint8_t grey = LightGrey();
    m_bIncomplete = true;
    if (m_pPixels) std::memset(m_pPixels->m_pData, grey, m_pPixels->m_nSamples * 2);
    if (m_pDisplay) std::memset(m_pDisplay, grey, m_nDisplayBytes);
    m_rcComputed = {0, m_nWidth, 0, m_nHeight};
    m_bStandIn = true;
}

// Extends the computed area to the box around it and the request, computing only the strips above,
// left, right and below. With 10 to 20 done both ways, a request for columns 15 to 30 and rows 5
// to 15 computes columns 10 to 30 of rows 5 to 10, then columns 20 to 30 of rows 10 to 20; the
// other two strips are empty. ComputeRect must therefore accept empty rectangles.
void CImage::EnsureRect(int x, int y, int cx, int cy) {
    int x0 = std::max(x, 0), x1 = std::min(x + cx, m_nWidth);
    int y0 = std::max(y, 0), y1 = std::min(y + cy, m_nHeight);
    if (x1 <= x0 || y1 <= y0) return;
    if (!m_rcComputed.IsEmpty() && m_rcComputed.Contains(x0, x1, y0, y1)) return;
    if (!m_rcComputed.IsEmpty()) {
        x0 = std::min(x0, m_rcComputed.left);
        x1 = std::max(x1, m_rcComputed.right);
        y0 = std::min(y0, m_rcComputed.top);
        y1 = std::max(y1, m_rcComputed.bottom);
    } else {
        // With nothing computed yet, a rectangle without area at the request's corner makes three
        // strips empty, and the last one covers the whole request.
        m_rcComputed = {x0, x0, y0, y0};
    }
    // Copied to locals so that the four strips fit together even if ComputeRect changes the
    // member.
    const int L = m_rcComputed.left, R = m_rcComputed.right, T = m_rcComputed.top, B = m_rcComputed.bottom;
    ComputeRect(x0, y0, x1 - x0, T - y0);
    ComputeRect(x0, T, L - x0, B - T);
    ComputeRect(R, T, x1 - R, B - T);
    ComputeRect(x0, B, x1 - x0, y1 - B);
    m_rcComputed = {x0, x1, y0, y1};
}

// The base image cannot compute pixels: EnsureRect then merely records the rectangle as done.
void CImage::ComputeRect(int, int, int, int) {}

// ---------------------------------------------------------------------------
// Dependencies

void CImage::Invalidate() {
    // Set before the dependents are visited. InvalidateDependents passes over dirty images, so one
    // reached by two paths is handled once and a circle comes to an end.
    m_bDirty = true;
    FreeBuffers();
    if (m_pThumbnail) m_pThumbnail->Invalidate();
    InvalidateDependents();
}

void CImage::InvalidateDependents() {
    // Walks a copy, because a call made from the loop may change the live list and break the
    // iteration.
    for (CImage* p : std::vector<CImage*>(LiveList()))
        if (!p->m_bDirty && p->IsDerivedFrom(this)) p->Invalidate();
}

bool CImage::HasDependents() const {
    for (CImage* p : LiveList())
        if (p != this && p->IsDerivedFrom(this)) return true;
    return false;
}

void CImage::GetSourceImages(std::vector<const CImage*>& sources) const {
    if (m_pSource) sources.push_back(m_pSource);
}

// Looks at the direct source only; longer chains are covered by recursion in the callers. An
// image's own thumbnail does not count, as Invalidate and PropagateRecipeChange deal with it
// separately.
bool CImage::IsDerivedFrom(const CImage* pImage) const {
    return pImage && pImage == m_pSource && pImage->m_pThumbnail != this;
}

void CImage::MarkDependents() {
    for (CImage* p : std::vector<CImage*>(LiveList())) {
        if (!p->m_bMark && p->IsDerivedFrom(this)) {
            // Marked before descending, so the mark also ends the recursion. A mark left from an
            // earlier walk would cut this one short, so marks have to be cleared beforehand.
            p->m_bMark = 1;
            p->MarkDependents();
        }
    }
}

void CImage::ClearMark() {
    m_bMark = 0;
    if (m_pThumbnail) m_pThumbnail->m_bMark = 0;
}

void CImage::ClearAllMarks() {
    for (CImage* p : LiveList()) p->m_bMark = 0;
}

void CImage::DetachMarkedImages() {
    for (CImage* p : std::vector<CImage*>(LiveList())) {
        if (!p->m_bMark) continue;
        // Must come before the recipe and source are dropped, since Update may need both to obtain
        // the pixels. Afterwards the image no longer answers to IsDerivedFrom and is not
        // invalidated with its former source.
        if (p->m_bHasRecipe) p->Update(0);
        p->m_bHasRecipe = false;
        p->m_nProjectSaveMode = 1;
        p->m_nArchiveSaveMode = 1;
        p->m_pSource = nullptr;
    }
}

void CImage::OnRecipeChanged() {
    Invalidate();
    CopyProjectCorrection();
    // Only a recipe image can do without its file; a photograph's file is where its pixels come
    // from, so it is kept.
    if (m_bHasRecipe) DiscardPixelFile();
    PropagateRecipeChange();
}

void CImage::PropagateRecipeChange() {
    if (m_bHasRecipe) DiscardPixelFile();
    if (m_pThumbnail) {
        m_pThumbnail->Invalidate();
        m_pThumbnail->DiscardPixelFile();
        // The size goes as well as the pixels, because the change may have altered it: a quarter
        // turn has just swapped this image's width and height.
        m_pThumbnail->m_nWidth = 0;
        m_pThumbnail->m_nHeight = 0;
    }
    for (CImage* p : std::vector<CImage*>(LiveList()))
        if (p != this && p->IsDerivedFrom(this)) p->OnRecipeChanged();
}

void CImage::Rotate(int quarterTurns) {
    if (quarterTurns == 0) return;
    // C++ keeps the sign of a remainder, hence the added 4: from rotation 1, two turns back give
    // -1, stored as 3. The pixels are not turned here but dropped by OnRecipeChanged.
    m_nRotation = ((m_nRotation + quarterTurns) % 4 + 4) % 4;
    if (quarterTurns % 2 != 0) std::swap(m_nWidth, m_nHeight);
    OnRecipeChanged();
}

// ---------------------------------------------------------------------------
// Swapping

namespace {
const int kMaxSwapNameTries = 100000;

// A file on disk, or the pixel file of a live image.
bool IsNameInUse(const std::string& name) {
    // A name held by a live image counts as taken even when no such file is on disk, or two images
    // could end up with one file.
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) return true;
    for (const CImage* p : CImage::LiveImages())
        if (p->m_strPixelFile == name) return true;
    return false;
}
}  // namespace

// An empty answer means that the image cannot be swapped: no document, a project not saved yet, no
// free name found, or a name outside the project's directory. Callers then keep the pixels in
// memory.
std::string CImage::SwapFileName() {
    if (!m_pDoc) return "";
    const std::string& project = m_pDoc->GetPathName();
    if (project.empty()) return "";
    // The per-kind counters start again at every save, while swap files of
    // images saved as recipes only live on: never take a name in use.
    const char* ext = Uses48BitStore() ? "$.tiff$" : "$.bmp$";
    std::string name = MakeFileName(project, ext);
    for (int tries = 0; tries < kMaxSwapNameTries && IsNameInUse(name); tries++) name = MakeFileName(project, ext);
    // Tested again because the loop also ends when its tries run out.
    if (!EndsWithDollar(name) || IsNameInUse(name)) return "";
    // Swap files live beside the project and nowhere else.
    namespace fs = std::filesystem;
    // Compares normalized text without looking at the disk: a project at /a/b/../p has the
    // directory /a.
    fs::path dir = fs::path(project).lexically_normal().parent_path();
    fs::path at = fs::path(name).lexically_normal().parent_path();
    if (at != dir) return "";
    // Other processes that open or save the project leave this one's files alone.
    m_pDoc->m_projectLock.Hold(project);
    return name;
}

// Empties the calling thread's list while handing it over, so an image queued once is returned
// once.
std::vector<CImage*> CImage::TakeDeferredSwapOuts() {
    std::vector<CImage*> images;
    images.swap(DeferredSwapOuts());
    return images;
}

// A dirty image has nothing worth writing, and the current image and the two recent photographs
// are in use. The document can also switch swapping off altogether.
bool CImage::IsSwappable() const {
    if (!m_pDoc || !m_pDoc->m_bDiscardImages || m_bDirty) return false;
    return this != m_pDoc->m_pCurrentImage && this != m_pDoc->m_pRecentImported &&
           this != m_pDoc->m_pPreviousImported;
}

void CImage::SwapOut() {
    if (CThreadPool::OnWorker()) {
        // A photograph read from its file is only freed (no name, no list
        // changes): at once, so that it does not wait for its task's end.
        if (!m_bHasRecipe && !m_strPixelFile.empty() && IsSwappable()) return FreeBuffers();
        DeferredSwapOuts().push_back(this);
        return;
    }
    if (!IsSwappable()) return;
    if (m_strPixelFile.empty() && m_bStandIn) {
        FreeBuffers();   // made again when needed; a swap file would pass for the photograph
        return;
    }
    // If writing fails the name stays empty, and the pixels remain in memory instead of being
    // lost.
    if (const std::string name = ReserveSwapFile(); !name.empty()) AdoptSwapFile(name, WriteSwapFile(name));
    if (!m_strPixelFile.empty()) FreeBuffers();
}

// First of three steps: reserve, write, adopt. The first and last change the shared set of swap
// files, which has no lock, so only the write is fit for a worker. The name is registered before
// anything is written, so that a failed write can be deleted by AdoptSwapFile.
std::string CImage::ReserveSwapFile() {
    if (!IsSwappable() || !m_strPixelFile.empty() || m_bStandIn) return "";
    std::string name = SwapFileName();
    if (!name.empty()) SwapFiles().insert(name);
    return name;
}

bool CImage::WriteSwapFile(const std::string& name) {
    // A writer on a worker touches no photograph (see Touch).
    const bool counts = !CThreadPool::OnWorker();
    if (counts) s_nSwapWrites++;
    const bool written = WriteFile(name.c_str());
    if (counts) s_nSwapWrites--;
    return written;
}

void CImage::AdoptSwapFile(const std::string& name, bool bWritten) {
    if (!bWritten) {
        DeleteSwapFile(name);   // nothing half-written stays behind
        return;
    }
    m_nRotation = 0;   // the file holds the pixels as they are now
    // The name is set before the stores are freed: from then on the image is dirty, and Update
    // needs the file to get the pixels back.
    m_strPixelFile = name;
    FreeBuffers();
}

// ---------------------------------------------------------------------------
// Copies

CImage* CImage::Clone() const {
    CImage* p = nullptr;
    const CRuntimeClass* rc = GetRuntimeClass();
    // Creates an object of the same class as this one. A class that cannot be created this way is
    // copied as a plain CImage.
    if (rc && rc->m_pfnCreateObject) p = dynamic_cast<CImage*>(rc->CreateObject());
    if (!p) p = new CImage;
    p->CopyFrom(this);
    return p;
}

void CImage::CopyFrom(const CImage* pSrc) {
    if (!pSrc || pSrc == this) return;
    SetDocument(pSrc->m_pDoc);
    // A photograph is loaded first, since the copy takes no file name along and could not load the
    // pixels itself. For a recipe image the copied recipe and source are enough.
    if (!pSrc->m_bHasRecipe) const_cast<CImage*>(pSrc)->Update(0);

    m_nQuality = pSrc->m_nQuality;
    m_nWidth = pSrc->m_nWidth;
    m_nHeight = pSrc->m_nHeight;
    CopyResolution(*pSrc);
    m_nRotation = pSrc->m_nRotation;
    m_bStandIn = pSrc->m_bStandIn;

    ReleasePixels();
    FreeDisplay();
    FreeRowBuffer();
    m_rcDisplayed.SetEmpty();
    m_pPixels = pSrc->m_pPixels;
    // The samples are shared, not copied, so writing into them through one image shows in the
    // other. AllocatePixels detaches before it refills.
    if (m_pPixels) m_pPixels->m_nRefCount++;
    m_rcComputed = pSrc->m_rcComputed;
    const bool b45 = m_pDoc && m_pDoc->m_bUse45BitPixels;
    if (!b45 && pSrc->m_pDisplay && m_nWidth > 0 && m_nHeight > 0) {
        AllocateDisplay();
        std::memcpy(m_pDisplay, pSrc->m_pDisplay, m_nDisplayBytes);
        m_rcDisplayed = pSrc->m_rcDisplayed;
    }

    m_pCorrection = pSrc->m_pCorrection;
    m_fZoom = pSrc->m_fZoom;
    delete m_pRenderedCorrection;
    // Starts from default settings instead of the source's. If the project's correction differs
    // from those, the next SyncRenderedCorrection drops the copied rendering and it is made again.
    m_pRenderedCorrection = new CColorCorrection;
    m_bDirty = pSrc->m_bDirty;
    m_pSource = pSrc->m_pSource;
    m_strName = pSrc->m_strName;
    m_bHasRecipe = pSrc->m_bHasRecipe;
    m_nProjectSaveMode = pSrc->m_nProjectSaveMode;
    m_nArchiveSaveMode = pSrc->m_nArchiveSaveMode;
    m_bProjectSaveFlag = pSrc->m_bProjectSaveFlag;
    m_bArchiveSaveFlag = pSrc->m_bArchiveSaveFlag;
    m_strNotes = pSrc->m_strNotes;
    m_bRotatable = pSrc->m_bRotatable;
    DiscardPixelFile();   // a file belongs to one image only
    m_nNotesWidth = 400;
    m_nNotesHeight = 300;
    delete m_pThumbnail;
    m_pThumbnail = nullptr;
    SetDecorations(&pSrc->m_decorations);
}

// ---------------------------------------------------------------------------
// Decorations

void CImage::ShowDecorations(CPanoramaView* pView) {
    if (!pView) return;
    // In list order; the view owns the clones.
    for (CDecoration* d : m_decorations)
        if (d) pView->AddDecorationTail(d->Clone());
    pView->m_bChanged = true;
}

void CImage::SetDecorations(const CDecorationList* pList) {
    // Given its own list, the image would delete the decorations it is about to clone.
    if (pList == &m_decorations) return;
    DeleteDecorations();
    if (!pList) return;
    for (CDecoration* d : *pList)
        if (d && !dynamic_cast<const CPreviewRect*>(d)) m_decorations.push_back(d->Clone());
}

// Takes the decoration off the list without deleting it, so from here on it belongs to the caller.
void CImage::RemoveDecoration(CDecoration* pDecoration) {
    m_decorations.erase(std::remove(m_decorations.begin(), m_decorations.end(), pDecoration),
                        m_decorations.end());
}

// The base image ignores the list. It resets the quality and marks itself dirty, so the pixels are
// obtained again at the next use.
bool CImage::ApplyDecorations(const CDecorationList*) {
    m_nQuality = 0;
    m_bDirty = true;
    return true;
}

bool CImage::ApplyViewDecorations(CPanoramaView* pView) {
    return ApplyDecorations(pView ? pView->GetDecorations() : nullptr);
}

void CImage::ApplyOwnDecorations() { ApplyDecorations(&m_decorations); }

int CImage::QueryApply(CPanoramaView*) { return 1; }

// ---------------------------------------------------------------------------
// View hooks: the base image has no interaction of its own.

// The image menu, for an image shown as itself.
int CImage::GetViewContextMenu(void*, int, int, CImage* pShown) { return pShown == this ? 184 : 0; }
void CImage::OnViewDecorationChanged(CPanoramaView*, CDecoration*) {}
CursorId CImage::OnViewKeyDown(CPanoramaView*, unsigned, unsigned, unsigned, CPoint) { return kNoCursor; }
CursorId CImage::OnViewKeyUp(CPanoramaView*, unsigned, unsigned, unsigned, CPoint) { return kNoCursor; }
CDecoration* CImage::OnViewLButtonDown(CPanoramaView*, unsigned, int, int) { return nullptr; }
CursorId CImage::OnViewMouseMove(CPanoramaView*, unsigned, CPoint) { return kNoCursor; }
