/*
 * Aligns a chain of overlapping photographs, lays them out on one canvas and blends them across
 * seams. An element's offset is relative to the element before it, and the first one's to the
 * canvas, so a canvas position is a running sum along m_listImages. Stitch aligns the pairs;
 * FinishStitch then drops the old seams and calls Render, which shifts the origin, makes the
 * missing seams, sizes the canvas and draws. Later edits work on one pair and need m_bRendered.
 * Brightness is chained in the same way, as ratios between neighbours that NormaliseGains turns
 * into gains of at most 1.
 */
#include "stitch/CPanoramaImage.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

#include "image/decorations/CAlignRect.h"
#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CHost.h"
#include "platform/CTaskGraph.h"
#include "platform/CThreadCount.h"
#include "platform/CThreadPool.h"
#include "project/CPanoramaDoc.h"
#include "project/CProjectFile.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CChainDraw.h"
#include "stitch/CParallelStitch.h"
#include "stitch/CSeam.h"

IMPLEMENT_SERIAL(CPanoramaImage, CImage, 1, false)

namespace {
const char* const kSameSize = "Images must all be the same size.";
const char* const kNotAdjacent = "Images are not adjacent!";

// Compares addresses without touching the object, so it can be asked about a pointer whose image
// may already be gone.
bool IsLive(const CImage* p) {
    const auto& live = CImage::LiveImages();
    return std::find(live.begin(), live.end(), p) != live.end();
}

bool Aborted() { return CVistaloomApp::Get()->m_nAbortRequest != 0; }

// The panorama shares its elements with the document: the file graph does
// not count them as owned (they are listed with the project's images), but
// a panorama discarded after a failed read must not delete them again.
void ListPanoramaOwned(const CObject*, std::vector<CObject*>&) {}
// With the list emptied, DeleteChain in the destructor finds nothing to delete.
void DisownPanorama(CObject* pObj) { static_cast<CPanoramaImage*>(pObj)->m_listImages.clear(); }
// The constant exists for its initialiser, which registers the two callbacks during static
// initialisation.
const bool s_panoramaOwnership =
    CProjectFile::RegisterOwnership(RUNTIME_CLASS(CPanoramaImage), ListPanoramaOwned, DisownPanorama);
}  // namespace

CPanoramaImage::CPanoramaImage() {
    m_strName = "stitched";
    m_bHasRecipe = true;
    m_bRotatable = false;
}

CPanoramaImage::~CPanoramaImage() { DeleteChain(); }

// Each element leaves the project, which deletes it. One the document has
// deleted already (it was ahead of the panorama in its list) is skipped.
void CPanoramaImage::DeleteChain() {
    std::vector<CAlignableImage*> chain;
    // The member list is empty before the first element goes, so nothing reached from RemoveImage
    // can walk a half-deleted chain through this panorama.
    chain.swap(m_listImages);
    for (CAlignableImage* p : chain) {
        // Again a search by address, for the element may be gone. The branch below it serves
        // elements that are not in a document's list, for instance when there is no document.
        if (m_pDoc && std::find(m_pDoc->m_allImages.begin(), m_pDoc->m_allImages.end(), p) !=
                          m_pDoc->m_allImages.end())
            m_pDoc->RemoveImage(p);
        else if (IsLive(p))
            delete p;
    }
}

// ---- record ------------------------------------------------------------------

namespace {
// The recorded size of an element, or of the first image of its source
// chain that has one (0 when none is known).
int64_t KnownSize(const CImage* p, bool bWidth) {
    // The step limit ends the walk even if the source links of a damaged file form a loop.
    for (int steps = 0; p && steps < 64; p = p->m_pSource, steps++) {
        const int n = bWidth ? p->m_nWidth : p->m_nHeight;
        if (n > 0) return n;
    }
    return 0;
}

// Alignment places an element so that it overlaps its reference, and the
// first element's offset is the shift that brings the others onto the
// canvas: an offset beyond that (a damaged file) would ask for an absurd
// canvas. A pair whose sizes are not known yet is not judged.
void CheckOffsets(const std::vector<CAlignableImage*>& chain) {
    // Sums of the pair sizes, as the bound for the first offset. Three images 1000 wide give 2000
    // + 2000 = 4000, so a first offset from -4000 to 4000 passes, while each later offset is held
    // to its own pair's 2000.
    int64_t totalX = 0, totalY = 0;
    for (size_t k = 1; k < chain.size(); k++) {
        const int64_t w = KnownSize(chain[k - 1], true) + KnownSize(chain[k], true);
        const int64_t h = KnownSize(chain[k - 1], false) + KnownSize(chain[k], false);
        totalX += w, totalY += h;
        const int64_t dx = chain[k]->m_nOffsetX, dy = chain[k]->m_nOffsetY;
        if ((w > 0 && (dx > w || dx < -w)) || (h > 0 && (dy > h || dy < -h)))
            throw CArchiveException("An alignment offset of " + std::to_string(dx) + ", " + std::to_string(dy) +
                                    " pixels");
    }
    // A single element leaves both totals at 0, so the one first offset accepted for it is 0, 0.
    if (chain.empty()) return;
    const int64_t x0 = chain[0]->m_nOffsetX, y0 = chain[0]->m_nOffsetY;
    if (x0 < -totalX || x0 > totalX || y0 < -totalY || y0 > totalY)
        throw CArchiveException("A first offset of " + std::to_string(x0) + ", " + std::to_string(y0) + " pixels");
}
}  // namespace

void CPanoramaImage::Serialize(CArchive& ar) {
    CImage::Serialize(ar);
    if (ar.IsStoring()) {
        // The reading half below must take the fields in this same order: list, focal length, film
        // flag.
        ar.WriteObjectList(m_listImages);
        ar << m_fFocalLength << int32_t(m_bCurvedFilm);
        return;
    }
    m_listImages.clear();
    ar.ReadObjectList(m_listImages, RUNTIME_CLASS(CAlignableImage));
    // Never written, and every walk of the chain would dereference it.
    for (const CAlignableImage* p : m_listImages)
        if (!p) throw CArchiveException("A panorama's chain holds a null entry");
    // An element listed twice would be laid out and deleted twice.
    std::vector<CAlignableImage*> chain;
    // The first occurrence stays and the order is kept, because offsets are relative to the
    // preceding element and a reordered chain would be laid out differently.
    for (CAlignableImage* e : m_listImages)
        if (std::find(chain.begin(), chain.end(), e) == chain.end()) chain.push_back(e);
    m_listImages.swap(chain);
    CheckOffsets(m_listImages);
    ar >> m_fFocalLength;
    auto* pDoc = static_cast<CPanoramaDoc*>(ar.m_pDocument);
    // Without a document, or with a version that is not positive, the record is read as version
    // 13, so the film flag is expected. Records below version 10 have no such field, and
    // m_bCurvedFilm then keeps its value.
    const int version = pDoc && pDoc->m_nFileVersion > 0 ? pDoc->m_nFileVersion : 13;
    if (version >= 10) {
        int32_t curved;
        ar >> curved;
        m_bCurvedFilm = curved;
    }
    // Dirty lets the next Update get past its early return and fetch or render the pixels. Until
    // then m_bRendered keeps the pair operations and ReblendAll from working on a canvas that does
    // not exist yet.
    m_bDirty = true;
    m_bRendered = false;
}

// ---- links to the project ------------------------------------------------------

bool CPanoramaImage::IsDerivedFrom(const CImage* pImage) const {
    if (CImage::IsDerivedFrom(pImage)) return true;
    // The elements are compared directly here, without following them to the images they were made
    // from.
    return pImage && std::find(m_listImages.begin(), m_listImages.end(), pImage) != m_listImages.end();
}

void CPanoramaImage::GetSourceImages(std::vector<const CImage*>& sources) const {
    CImage::GetSourceImages(sources);
    sources.insert(sources.end(), m_listImages.begin(), m_listImages.end());
}

void CPanoramaImage::ClearMark() {
    CImage::ClearMark();
    for (CAlignableImage* p : m_listImages) p->ClearMark();
}

void CPanoramaImage::SetCorrection(CColorCorrection* pCorrection) {
    CImage::SetCorrection(pCorrection);
    for (CAlignableImage* p : m_listImages) p->SetCorrection(pCorrection);
}

void CPanoramaImage::SetDocument(CPanoramaDoc* pDoc) {
    CImage::SetDocument(pDoc);
    for (CAlignableImage* p : m_listImages) p->SetDocument(pDoc);
}

int CPanoramaImage::GetViewContextMenu(void* pWindow, int x, int y, CImage* pShown) {
    if (pShown == this) return 187;
    return CImage::GetViewContextMenu(pWindow, x, y, pShown);
}

void CPanoramaImage::SwapOut() {
    if (m_pDoc) {
        // While the document's current image is a CAlignImage that has one of this chain's
        // elements as its first or second image, the panorama stays in memory. One match is
        // enough.
        if (auto* pAlign = dynamic_cast<CAlignImage*>(m_pDoc->m_pCurrentImage)) {
            for (CAlignableImage* p : m_listImages)
                if (p == pAlign->m_pFirstImage || p == pAlign->m_pSecondImage) return;
        }
    }
    CImage::SwapOut();
}

void CPanoramaImage::SwapOutImported() {
    if (!m_pDoc) return;
    // The loop walks a copy of the list, so a change to the document's list during SwapOut cannot
    // invalidate the iteration.
    for (CImage* p : CImageList(m_pDoc->m_importedImages)) p->SwapOut();
}

// ---- chain -------------------------------------------------------------------

void CPanoramaImage::SetCurvedFilm(int bCurved) { m_bCurvedFilm = bCurved; }
void CPanoramaImage::SetFocalLength(float f) { m_fFocalLength = f; }

int CPanoramaImage::IndexOf(const CImage* pImage) const {
    // Searched by address; -1 stands for an image outside the chain, which callers must test
    // before using the result as an index.
    auto it = std::find(m_listImages.begin(), m_listImages.end(), pImage);
    return it == m_listImages.end() ? -1 : int(it - m_listImages.begin());
}

void CPanoramaImage::NumberImages() {
    const int n = int(m_listImages.size());
    // The number goes to the element and down its whole source chain, so the third of five has 3
    // and 5 on the element and on the images it was made from. The numbers hold for the length of
    // one job: code that sets them calls ClearNumbers on its way out, on cancellation too.
    for (int k = 0; k < n; k++)
        for (CImage* p = m_listImages[k]; p; p = p->m_pSource) {
            p->m_nIndex = k + 1;
            p->m_nCount = n;
        }
}

void CPanoramaImage::ClearNumbers() {
    for (CAlignableImage* e : m_listImages)
        for (CImage* p = e; p; p = p->m_pSource) p->m_nIndex = p->m_nCount = 0;
}

// Adds up offsets until the image is reached. With x offsets 0, 800 and 790 the third element lies
// at 1590. An image outside the chain gives 0, 0, which cannot be told from a real position, so
// callers should pass an element.
CPoint CPanoramaImage::GetImageOrigin(const CImage* pImage) const {
    CPoint o;
    for (CAlignableImage* p : m_listImages) {
        o.x += p->m_nOffsetX;
        o.y += p->m_nOffsetY;
        if (p == pImage) return o;
    }
    return {};
}

CSeam* CPanoramaImage::FindSeam(const CImage* pLeft, const CImage* pRight) const {
    // Left and right must match in this order. A seam whose element lies left of its reference is
    // stored with the element as left image, so a caller that wants either order has to ask twice,
    // as Render does.
    for (CDecoration* d : m_decorations)
        if (auto* s = dynamic_cast<CSeam*>(d))
            if (s->m_pLeftImage == pLeft && s->m_pRightImage == pRight) return s;
    return nullptr;
}

CRect CPanoramaImage::GetPairRect(const CImage* pLeft, const CImage* pRight) {
    const int k = IndexOf(pRight);
    // k < 1 covers both an image that was not found (-1) and the first element, which has no pair;
    // after it k - 1 is a valid index.
    if (k < 1 || m_listImages[k]->m_pReference != pLeft) return {};
    CAlignableImage* E = m_listImages[k];
    const CPoint X = GetImageOrigin(m_listImages[k - 1]);
    const int w = E->GetOverlapWidth(), h = E->GetOverlapHeight();
    // The overlap begins at whichever left edge is further right. With the reference at 500, an
    // offset of 300 gives 800, and an offset of -300 gives 500.
    const int x = E->m_nOffsetX < 0 ? X.x : X.x + E->m_nOffsetX;
    const int y = E->m_nOffsetX < 0 ? X.y : X.y + E->m_nOffsetY;
    return {x, y, x + w, y + h};
}

int CPanoramaImage::FineTuneRectCount(int k) const {
    if (k < 1 || k >= int(m_listImages.size())) return 0;
    int n = 0;
    // The rectangles of pair k are kept on its earlier element, hence k - 1.
    for (CDecoration* d : m_listImages[k - 1]->m_decorations)
        if (dynamic_cast<CAlignRect*>(d)) n++;
    return n;
}

void CPanoramaImage::NormaliseGains() {
    if (m_listImages.empty()) return;
    CAlignableImage* first = m_listImages.front();
    first->m_fReferenceGain = first->m_fGain = 1;
    // b is the running product of the ratios and M its largest value. Ratios 2 and 0.25 give gains
    // 1, 2 and 0.5; divided by M = 2 they become 0.5, 1 and 0.25. Since all is worked out anew
    // from m_fGainRatio, calling this repeatedly does no harm.
    float b = 1, M = 1;
    for (size_t k = 1; k < m_listImages.size(); k++) {
        CAlignableImage* e = m_listImages[k];
        // Taken before b is multiplied, so it equals the gain of the preceding element.
        e->m_fReferenceGain = b;
        // A ratio never measured counts as equal brightness.
        b *= e->m_fGainRatio > 0 ? e->m_fGainRatio : 1.0f;
        e->m_fGain = b;
        M = std::max(M, b);
    }
    for (CAlignableImage* e : m_listImages) {
        e->m_fReferenceGain /= M;
        e->m_fGain /= M;
    }
}

// ---- stitching -----------------------------------------------------------------

const char* CPanoramaImage::Stitch() {
    // An empty chain, a completed stitch and a cancelled one all return null; a text comes back
    // here just for sizes that differ.
    if (m_listImages.empty()) return nullptr;
    // Elements without a source are passed over, and if the first one has none, no sizes are
    // compared at all.
    const CImage* s0 = m_listImages.front()->m_pSource;
    for (CAlignableImage* e : m_listImages) {
        const CImage* s = e->m_pSource;
        if (s && s0 && (s->m_nWidth != s0->m_nWidth || s->m_nHeight != s0->m_nHeight)) return kSameSize;
    }
    // A panorama outside a project takes its options from a default document.
    const CPanoramaDoc defaults;
    const CPanoramaDoc& doc = m_pDoc ? *m_pDoc : defaults;
    CVistaloomApp* pApp = CVistaloomApp::Get();
    NumberImages();
    StartTimer(CTimingRecord::kTotal);
    pApp->BeginProgress(0, "Stitching");
    // The exit for a cancelled job: it undoes the numbering, timer and progress begun above, and
    // releases the element still held, if there is one.
    auto stop = [&](CAlignableImage* s) {
        if (s) {
            s->FreePyramid();
            s->SwapOut();
        }
        ClearNumbers();
        StopTimer(CTimingRecord::kTotal);
        pApp->EndProgress();
        return nullptr;
    };
    m_listImages.front()->m_nOffsetX = m_listImages.front()->m_nOffsetY = 0;
    // When the parallel path applies it aligns the whole chain, and the loop below is not entered.
    // It holds no element in s, so stop gets null.
    if (CParallelStitch parallel(*this); parallel.Applies()) {
        pApp->PollAbort();
        if (Aborted() || !parallel.AlignChain()) return stop(nullptr);
        return FinishStitch();
    }
    // The element before e. It stays loaded with its pyramid until e has been aligned and tuned
    // against it, then it is released, so the loop itself holds on to no more than two elements at
    // a time.
    CAlignableImage* s = nullptr;
    for (CAlignableImage* e : m_listImages) {
        pApp->PollAbort();
        if (Aborted()) return stop(s);
        e->m_fFocalLength = m_fFocalLength;
        e->m_bAutoExposure = doc.m_bAutoExposure;
        e->m_bCenterWeighted = doc.m_bCenterWeighted;
        e->Align();
        // The first element has nothing to be tuned against, so s must be set.
        if (doc.m_bAutoFineTune && s) {
            if (Aborted()) return stop(s);
            e->FineTune(nullptr);
            // Leaves before BuildGrid, so that no grid is made from an interrupted tuning.
            if (Aborted()) return stop(s);
            e->BuildGrid();
        }
        if (s) {
            s->FreePyramid();
            s->SwapOut();
        }
        s = e;
    }
    if (Aborted()) return stop(s);
    // The loop releases an element when its successor is done, which leaves the last one. s is not
    // null, since an empty chain returned at the top.
    s->FreePyramid();
    s->SwapOut();
    return FinishStitch();
}

// Render keeps the seams it finds, so the old ones, placed for earlier offsets, must go before it
// is called. It also numbers the images itself, which is why the numbers can be cleared first.
const char* CPanoramaImage::FinishStitch() {
    NormaliseGains();
    ClearNumbers();
    SetDecorations(nullptr);   // every seam is made anew
    Render();
    StopTimer(CTimingRecord::kTotal);
    CVistaloomApp::Get()->EndProgress();
    return nullptr;
}

void CPanoramaImage::Render() {
    if (m_listImages.empty()) return;
    const bool bAutoExposure = m_pDoc ? m_pDoc->m_bAutoExposure : true;
    NumberImages();
    for (CAlignableImage* e : m_listImages) {
        e->m_bAutoExposure = bAutoExposure;
        // The ratio is measured for the offsets as they stand now. The reference can then be
        // swapped out, while e stays for its turn as reference of the next pair.
        e->ComputeGain(e->m_nOffsetX, e->m_nOffsetY);
        if (e->m_pReference) e->m_pReference->SwapOut();
    }
    // Needs the ratios of the whole chain, so it cannot move into the loop.
    NormaliseGains();

    // Re-origin: every element at non-negative canvas coordinates. Offsets
    // of a damaged project could ask for any canvas: one no store may have
    // is refused before anything changes.
    CAlignableImage* first = m_listImages.front();
    // Two passes: the first finds the smallest running sum, the second starts from its negative
    // and measures the extent. For x offsets 0, -300, 500 and width 1000 the sums are 0, -300,
    // 200, so minX is -300; the positions become 300, 0, 500 and W is 1500. The first offset turns
    // into 300, and a repeated Render then finds a minimum of 0 and leaves it there.
    int64_t sx = 0, sy = 0, minX = 0, minY = 0;
    for (CAlignableImage* e : m_listImages) {
        sx += e->m_nOffsetX, sy += e->m_nOffsetY;
        minX = std::min(minX, sx), minY = std::min(minY, sy);
    }
    int64_t W = 0, H = 0;
    sx = -minX, sy = -minY;
    for (CAlignableImage* e : m_listImages) {
        sx += e->m_nOffsetX, sy += e->m_nOffsetY;
        W = std::max(W, sx + e->GetOutputWidth());
        H = std::max(H, sy + e->GetOutputHeight());
    }
    // The INT32_MAX tests come before the casts, which would otherwise cut a huge extent down to a
    // plausible size before IsAcceptableSize sees it.
    if (W <= 0 || H <= 0 || W > INT32_MAX || H > INT32_MAX || !IsAcceptableSize(int(W), int(H))) {
        CHost::Get()->MessageBox("The panorama is too large to render.", "Alert", EMessageIcon::Error,
                                 EMessageButtons::OK);
        ClearNumbers();
        return;
    }
    m_ptReorigin = {int(first->m_nOffsetX - minX), int(first->m_nOffsetY - minY)};
    // A null left image means the whole chain shifts: no gain is measured again, and the seams
    // that already exist move by the same amount, so they keep their place on the images.
    SetPairOffset(nullptr, first, m_ptReorigin.x, m_ptReorigin.y);

    // Default seams for pairs that have none (a moved seam keeps its place).
    for (size_t k = 1; k < m_listImages.size(); k++) {
        CAlignableImage* E = m_listImages[k];
        CAlignableImage* R = m_listImages[k - 1];
        if (FindSeam(R, E)) continue;
        const CPoint X = GetImageOrigin(R);
        const int dx = E->m_nOffsetX, dy = E->m_nOffsetY;
        const int w = E->GetOverlapWidth(), h = E->GetOverlapHeight(), Wd = E->GetOutputWidth();
        CSeam* seam;
        // The element lies to the right of its reference. With Wd = 1000, an offset of 800 puts
        // the seam 800 from the reference's left edge, over the full overlap; an offset of 300 is
        // below 500, so the seam starts at 500 and, being 300 wide, ends at 800.
        if (dx >= 0) {
            const int y = dy >= 0 ? X.y + dy : X.y;
            // A pair overlapping by more than half an image blends from the
            // reference's middle over the width of the offset.
            seam = dx < Wd / 2 ? new CSeam(X.x + Wd / 2, y, dx, h) : new CSeam(X.x + dx, y, w, h);
            seam->SetLeftImage(R);
            seam->SetRightImage(E);
        } else {
            // The element lies to the left, so the roles swap: it becomes the left image and the
            // overlap starts at the reference's left edge. The earlier test looked for the other
            // order, hence this second one.
            if (FindSeam(E, R)) continue;
            seam = new CSeam(X.x, X.y, w, h);
            seam->SetLeftImage(E);
            seam->SetRightImage(R);
        }
        seam->SetPanorama(this);
        // The later element of the pair owns the seam, whichever side it is on.
        seam->SetOwnerImage(E);
        m_decorations.push_back(seam);
    }

    // The canvas, filled with the background and marked as holding no data.
    m_nWidth = int(W);
    m_bSkipFill = true;   // MarkCanvasEmpty writes every pixel
    SetHeight(int(H));
    // Reset at once, so that stores made later get their ordinary fill.
    m_bSkipFill = false;
    MarkCanvasEmpty();
    m_bRendered = true;

    // When CChainDraw has drawn the chain, n is 0 and the loop is skipped, but the closing steps
    // after it still run.
    const size_t n = CChainDraw::Draw(*this) ? 0 : m_listImages.size();
    for (size_t k = 0; k < n; k++) {
        CAlignableImage* E = m_listImages[k];
        CAlignableImage* P = k > 0 ? m_listImages[k - 1] : nullptr;
        CAlignableImage* N = k + 1 < n ? m_listImages[k + 1] : nullptr;
        const CPoint o = GetImageOrigin(E);
        CSeam* left = P ? FindSeam(P, E) : nullptr;
        // The overlap with the preceding element is blended first; then E is drawn between its
        // left seam and the next one. P is swapped out after both, and the last element after the
        // loop.
        if (P) E->BlendInto(this, o.x, o.y, left);
        E->DrawInto(this, o.x, o.y, left, N ? FindSeam(E, N) : nullptr);
        if (P) P->SwapOut();
    }
    m_listImages.back()->SwapOut();
    m_rcComputed = {0, m_nWidth, 0, m_nHeight};
    InvalidateDisplay();
    SwapOutImported();
    ClearNumbers();
    // The elements' stores kept for reuse are not needed once the canvas is made.
    CAllocator::ReleaseCached();
}

// A new store's fill repeats the background's low byte everywhere, which is
// no valid flag (and no mark at all on a black background): the parts no
// element covers must read as holes, in the pixel file too. The canvas gets
// that fill with the mark in one pass.
// The store is fresh: its first touch costs the kernel more than the fill,
// so large canvases are filled by bands of pixels on the pool.
void CPanoramaImage::MarkCanvasEmpty() {
    const size_t n = size_t(std::max(m_nWidth, 0)) * size_t(std::max(m_nHeight, 0));
    const uint8_t fill = uint8_t(Background() & 0xff);
    std::function<void(size_t, size_t)> fillPixels;
    // Three 16-bit values per pixel. The fill byte is doubled and its lowest bit set: 0x80 becomes
    // 0x8081, and black becomes 1 instead of 0, so a hole differs from the plain fill.
    if (m_pPixels && m_pPixels->m_pData && Uses48BitStore()) {
        uint16_t* p = m_pPixels->m_pData;
        fillPixels = [p, fill](size_t i0, size_t i1) {
            std::fill(p + i0 * 3, p + i1 * 3, uint16_t(fill * 0x101 | 1));
        };
    } else if (m_pDisplay) {
        uint8_t* p = m_pDisplay;
        fillPixels = [p, fill](size_t i0, size_t i1) {
            // Here the mark is a separate byte: fill 0x80 gives 0x01808080, which in little-endian
            // memory is three colour bytes followed by the flag 1.
            const uint32_t v = uint32_t(fill) * 0x010101u | 1u << 24;   // blue, green, red, flag
            for (uint8_t* d = p + i0 * 4; i0 < i1; i0++, d += 4) std::memcpy(d, &v, 4);
        };
    } else {
        // With neither store there is nothing to mark.
        return;
    }
    constexpr size_t kBandPixels = size_t(1) << 20;
    // One band per 2^20 pixels, up to two per thread: 10,000,000 pixels allow 9 bands, and with 4
    // threads 8 are used. Fewer than two bands are not worth a graph, and a pool worker fills
    // directly, since waiting there for its own pool could block.
    const int bands = int(std::min<size_t>(n / kBandPixels, size_t(CThreadCount::Get()) * 2));
    if (bands < 2 || CThreadPool::OnWorker()) return fillPixels(0, n);
    CTaskGraph graph;
    // Neighbouring bands share the same rounded bound, so no pixel is missed or filled twice: 10
    // pixels in 3 bands split at 3 and 6, and the last ends at 10. The tasks refer to fillPixels
    // on this stack, so they must be done when Run returns.
    for (int b = 0; b < bands; b++)
        graph.Add([&fillPixels, n, b, bands] { fillPixels(n * b / bands, n * (b + 1) / bands); });
    graph.Run(CThreadPool::Shared(), [] { return true; });
}

void CPanoramaImage::ReblendAll() {
    if (!m_bRendered || m_listImages.empty()) return;
    const bool bAutoExposure = m_pDoc ? m_pDoc->m_bAutoExposure : true;
    // One element with an outdated exposure setting is enough, because its gain no longer fits:
    // Render updates the setting on the whole chain and redraws, so the search can stop.
    for (CAlignableImage* e : m_listImages)
        if (e->m_bAutoExposure != bAutoExposure) {
            Render();
            break;
        }
    NumberImages();
    // As in Render, n = 0 means the work is already done. Otherwise the pairs are blended again
    // from k = 1, and the parts outside the overlaps are left as they were drawn.
    const size_t n = CChainDraw::Blend(*this) ? 0 : m_listImages.size();
    for (size_t k = 1; k < n; k++) {
        CAlignableImage* E = m_listImages[k];
        CAlignableImage* P = m_listImages[k - 1];
        const CPoint o = GetImageOrigin(E);
        E->BlendInto(this, o.x, o.y, FindSeam(P, E));
        P->SwapOut();
    }
    m_listImages.back()->SwapOut();
    ClearNumbers();
    InvalidateDisplay();
    SwapOutImported();
}

void CPanoramaImage::FineTuneAll() {
    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->BeginProgress(0, "Fine tuning", 1, "fine tuning");
    NumberImages();
    if (CParallelStitch parallel(*this); parallel.Applies()) {
        parallel.FineTuneChain();
    } else {
        for (size_t k = 1; k < m_listImages.size(); k++) {
            // Interrupted: the pairs not reached keep the tuning they had.
            if (Aborted()) break;
            CAlignableImage* E = m_listImages[k];
            E->FineTune(nullptr);
            // Follows FineTune so that the grid matches the new tuning; the reference is needed up
            // to here and then swapped out.
            E->BuildGrid();
            if (E->m_pReference) E->m_pReference->SwapOut();
        }
        if (!m_listImages.empty()) m_listImages.back()->SwapOut();
    }
    ClearNumbers();
    // Runs after an interruption as well, so the pairs tuned so far show on the canvas. If nothing
    // has been rendered yet it returns at once.
    ReblendAll();
    pApp->EndProgress();
}

void CPanoramaImage::ClearFineTuneAll() {
    NumberImages();
    for (size_t k = 1; k < m_listImages.size(); k++) {
        CAlignableImage* E = m_listImages[k];
        E->ClearFineTune(nullptr);
        // The grid has to be rebuilt after the tuning is cleared, or it would still hold the old
        // correction.
        E->BuildGrid();
        if (E->m_pReference) E->m_pReference->SwapOut();
    }
    if (!m_listImages.empty()) m_listImages.back()->SwapOut();
    ClearNumbers();
    ReblendAll();
}

void CPanoramaImage::SetPairOffset(CImage* pLeft, CImage* pRight, int x, int y) {
    const int k = IndexOf(pRight);
    if (k < 0) return;
    CAlignableImage* R = m_listImages[k];
    CSeam* S = FindSeam(pLeft, pRight);
    // A real pair must have its seam; without a left image the call shifts the first element and
    // no seam is required.
    if (!S && pLeft) return;
    if (R->m_nOffsetX == x && R->m_nOffsetY == y) return;
    // The old offset is saved before it is overwritten, for the later seams move by the
    // difference.
    const int c = R->m_nOffsetX, d = R->m_nOffsetY;
    R->m_nOffsetX = x;
    R->m_nOffsetY = y;
    if (pLeft) {
        // The old ratio belonged to a different overlap. A value that is not positive counts as
        // unmeasured, and NormaliseGains would take it as 1.
        R->m_fGainRatio = -1;
        R->ComputeGain(x, y);
    }
    if (S) {
        RemoveDecoration(S);   // the next Render makes a new one
        delete S;
    }
    // The seams of every later pair move with the images right of this one
    // (an offset read from a damaged project may be anything: the move is
    // worked out wide and held to what a position can be).
    auto moved = [](int v, int to, int from) {
        return int(std::clamp<int64_t>(int64_t(v) + to - from, INT_MIN, INT_MAX));
    };
    // Starts behind this pair, whose own seam is gone by now. If the offset goes from 800 to 790,
    // a later seam at 1500 moves to 1490. Both orders of left and right are tested, since an
    // element may lie on either side of its reference.
    for (size_t j = size_t(k) + 1; j < m_listImages.size(); j++) {
        CImage *a = m_listImages[j - 1], *b = m_listImages[j];
        for (CDecoration* dec : m_decorations)
            if (auto* s = dynamic_cast<CSeam*>(dec))
                if ((s->m_pLeftImage == a && s->m_pRightImage == b) || (s->m_pLeftImage == b && s->m_pRightImage == a))
                    s->SetPosition(moved(s->m_x, x, c), moved(s->m_y, y, d));
    }
}

// The two images may come in either order: later receives the one whose reference is the other. It
// is null whenever a text is returned, so callers must test the result before using it.
const char* CPanoramaImage::CheckPair(CImage* a, CImage* b, const char* notRendered, CAlignableImage*& later) {
    later = nullptr;
    if (!m_bRendered) return notRendered;
    const int ia = IndexOf(a), ib = IndexOf(b);
    if (ia < 0 || ib < 0) return kNotAdjacent;
    CAlignableImage *A = m_listImages[ia], *B = m_listImages[ib];
    if (A->GetOutputWidth() != B->GetOutputWidth() || A->GetOutputHeight() != B->GetOutputHeight())
        return kSameSize;
    if (B->m_pReference == A) later = B;
    else if (A->m_pReference == B) later = A;
    else return kNotAdjacent;
    return nullptr;
}

const char* CPanoramaImage::RealignPair(CImage* a, CImage* b) {
    CAlignableImage* E;
    if (const char* err = CheckPair(a, b, "Must render before restitching", E)) return err;
    const bool bFineTune = m_pDoc && m_pDoc->m_bAutoFineTune;
    NumberImages();
    // Both images are invalidated before Align, so that it does not work from outdated results.
    a->Invalidate();
    b->Invalidate();
    E->Align();
    // The old tuning was made for the previous offset and has to go before a new one is tried.
    E->ClearFineTune(nullptr);
    if (bFineTune) E->FineTune(nullptr);
    E->BuildGrid();
    NormaliseGains();
    ClearNumbers();
    // All seams are dropped, since a changed offset also moves the elements after this pair. The
    // canvas is not redrawn here; the new seams appear with the next Render.
    SetDecorations(nullptr);
    return nullptr;
}

const char* CPanoramaImage::RedrawPair(CImage* a, CImage* b) {
    CAlignableImage* E;
    if (const char* err = CheckPair(a, b, "Must render before re-rendering", E)) return err;
    // Each of the two is drawn between its own seams, without blending the overlap; ReblendPair
    // does that part. E serves just to pass the check.
    for (CImage* img : {a, b}) {
        const int k = IndexOf(img);
        CAlignableImage* X = m_listImages[k];
        CAlignableImage* P = k > 0 ? m_listImages[k - 1] : nullptr;
        CAlignableImage* N = k + 1 < int(m_listImages.size()) ? m_listImages[k + 1] : nullptr;
        const CPoint o = GetImageOrigin(X);
        X->DrawInto(this, o.x, o.y, P ? FindSeam(P, X) : nullptr, N ? FindSeam(X, N) : nullptr);
    }
    InvalidateDisplay();
    return nullptr;
}

const char* CPanoramaImage::ReblendPair(CImage* a, CImage* b) {
    CAlignableImage* E;
    if (const char* err = CheckPair(a, b, "Must render before re-rendering", E)) return err;
    const CPoint o = GetImageOrigin(E);
    // Touches the overlap alone: the later element is blended against its reference at their seam.
    E->BlendInto(this, o.x, o.y, FindSeam(E->m_pReference, E));
    InvalidateDisplay();
    return nullptr;
}

// The new element is not linked yet: the caller sets its reference, puts it in the chain and, if
// there is a document, adds it there.
CAlignableImage* CPanoramaImage::MakeElement(CImage* pSource, bool bCurved) const {
    CAlignableImage* p = bCurved ? static_cast<CAlignableImage*>(new CAlignableFullFilterImage(pSource))
                                 : new CAlignableFlatSourceImage(pSource);
    p->SetName(bCurved ? "alignable" : "warped");
    p->SetDocument(m_pDoc);
    p->SetCorrection(m_pDoc ? &m_pDoc->m_colorCorrection : m_pCorrection);
    return p;
}

const char* CPanoramaImage::Restitch() {
    if (m_listImages.empty()) return nullptr;
    const CPanoramaDoc defaults;
    const CPanoramaDoc& doc = m_pDoc ? *m_pDoc : defaults;
    const int film = std::max(doc.m_nFilmHeight, doc.m_nFilmWidth);
    // Turns the focal length into pixels by the longer film side. An image 3000 pixels long, a
    // focal length of 50 and a film side of 36 give 3000 * 50 / 36, about 4167. A film size of 0
    // is replaced by 1 to avoid a division by zero.
    SetFocalLength(float(m_listImages.front()->m_nMaxDimension * doc.m_dFocalLength / (film > 0 ? film : 1)));
    // The old film type is read before SetCurvedFilm overwrites it.
    const bool wasCurved = m_bCurvedFilm != 0, curved = doc.m_nFilmPlane != 0;
    SetCurvedFilm(doc.m_nFilmPlane);
    SetDecorations(nullptr);
    if (wasCurved != curved) {
        // The two film types use different element classes, so the elements are replaced, each
        // built on the old one's source. prev is the new predecessor, because the old one has been
        // deleted by then. Offsets are not carried over; Stitch finds them again.
        CAlignableImage* prev = nullptr;
        for (CAlignableImage*& slot : m_listImages) {
            CAlignableImage* old = slot;
            CAlignableImage* e = MakeElement(old->m_pSource, curved);
            e->SetReference(prev);
            // slot refers into the list, so the chain already holds the new element when the old
            // one is deleted.
            slot = e;
            if (m_pDoc) {
                m_pDoc->AddImage(e, m_pDoc->m_allImages);
                m_pDoc->RemoveImage(old);
            } else {
                delete old;
            }
            prev = e;
        }
    }
    for (size_t k = 1; k < m_listImages.size(); k++) m_listImages[k]->ClearFineTune(nullptr);
    CVistaloomApp* pApp = CVistaloomApp::Get();
    // Stitch begins and ends a progress of its own inside this one, so each begin keeps its end.
    pApp->BeginProgress(0, "Stitching", 2, "stitching");
    const char* result = Stitch();
    pApp->EndProgress();
    return result;
}

// ---- pixels ------------------------------------------------------------------

void CPanoramaImage::Update(int quality) {
    if (quality > 0) {
        CImage::Update(quality);
        return;
    }
    if (!m_bDirty) return;
    // The pixel file is tried before rendering. The name is tested again because the base class
    // may clear it during the call; then the canvas is rendered after all. When the file served,
    // its pixels are a finished canvas, so the pair operations may work on it.
    if (!m_strPixelFile.empty()) {
        CImage::Update(quality);
        if (!m_strPixelFile.empty()) {
            m_bRendered = true;
            return;
        }
    }
    m_nQuality = quality;
    AllocatePixels();
    Render();
    m_rcComputed = {0, m_nWidth, 0, m_nHeight};
}

namespace {
template <class T>
void SampleChain(CPanoramaImage& pano, float x, float y, T* out) {
    constexpr bool k16 = sizeof(T) == 2;
    // Written as a negated range test so that a coordinate that is not a number also ends up here.
    // The result carries the same hole mark as an uncovered part of the canvas.
    if (!(x >= 0 && x <= pano.m_nWidth && y >= 0 && y <= pano.m_nHeight) || pano.m_listImages.empty()) {
        const uint16_t bg = pano.Background();
        if constexpr (k16) {
            out[0] = out[1] = out[2] = uint16_t(bg | 1);
        } else {
            out[0] = out[1] = out[2] = uint8_t(bg & 0xff);
            out[3] = 1;
        }
        return;
    }
    const auto& chain = pano.m_listImages;
    CPoint o;
    for (size_t k = 0; k < chain.size(); k++) {
        CAlignableImage* E = chain[k];
        o.x += E->m_nOffsetX, o.y += E->m_nOffsetY;
        const CSeam* next = k + 1 < chain.size() ? pano.FindSeam(E, chain[k + 1]) : nullptr;
        // An element answers for x up to the start of the next seam. With seams at 800 and 1600, x
        // = 700 goes to the first element, x = 800 to the second and x = 2000 to the third.
        // Without a seam the limit is 0, so the element is passed over.
        const float limit = k + 1 < chain.size() ? (next ? float(next->m_x) : 0.0f) : 1000000.0f;
        if (limit > x) {
            // The left seam goes along, so that the element can mix with its predecessor inside
            // the overlap.
            CSeam* left = k > 0 ? pano.FindSeam(chain[k - 1], E) : nullptr;
            if constexpr (k16) E->SampleBlended16(x, y, out, o.x, o.y, left);
            else E->SampleBlended8(x, y, out, o.x, o.y, left);
            return;
        }
    }
}
}  // namespace

void CPanoramaImage::Sample16(float x, float y, uint16_t out[3]) { SampleChain(*this, x, y, out); }
void CPanoramaImage::Sample8(float x, float y, uint8_t out[4]) { SampleChain(*this, x, y, out); }

void CPanoramaImage::PrepareSampling(bool b48) {
    for (CAlignableImage* E : m_listImages) E->PrepareBlendedSampling(b48);
}

// ---- copies ------------------------------------------------------------------

void CPanoramaImage::CopyFrom(const CImage* pSrc) {
    const auto* other = dynamic_cast<const CPanoramaImage*>(pSrc);
    // Copying onto itself must stop here, or DeleteChain would delete the elements about to be
    // copied.
    if (!pSrc || pSrc == this) return;
    CImage::CopyFrom(pSrc);
    // A source that is no panorama gives just its base part, and the existing chain stays.
    if (!other) return;
    DeleteChain();
    m_fFocalLength = other->m_fFocalLength;
    m_bCurvedFilm = other->m_bCurvedFilm;
    m_bRendered = other->m_bRendered;
    CAlignableImage* prev = nullptr;
    // One new element per old one, in the same order: the relinking of the seams below relies on
    // equal indices. The copies share the source photographs, but their references point to the
    // new chain.
    for (CAlignableImage* old : other->m_listImages) {
        CAlignableImage* e = MakeElement(old->m_pSource, m_bCurvedFilm != 0);
        e->SetReference(prev);
        e->SetDecorations(&old->m_decorations);
        e->m_nOffsetX = old->m_nOffsetX;
        e->m_nOffsetY = old->m_nOffsetY;
        e->m_bAutoExposure = old->m_bAutoExposure;
        e->m_bCenterWeighted = old->m_bCenterWeighted;
        e->m_fFocalLength = old->m_fFocalLength;
        e->m_fGainRatio = old->m_fGainRatio;
        e->m_fReferenceGain = old->m_fReferenceGain;
        e->m_fGain = old->m_fGain;
        e->m_nMaxDimension = old->m_nMaxDimension;
        auto* fNew = dynamic_cast<CAlignableFlatSourceImage*>(e);
        auto* fOld = dynamic_cast<const CAlignableFlatSourceImage*>(old);
        if (fNew && fOld) fNew->m_fWarpedFocalLength = fOld->m_fWarpedFocalLength;
        m_listImages.push_back(e);
        if (m_pDoc) m_pDoc->AddImage(e, m_pDoc->m_allImages);
        prev = e;
    }
    // The copied seams join the copied chain at the same positions.
    for (CDecoration* d : m_decorations) {
        auto* s = dynamic_cast<CSeam*>(d);
        if (!s) continue;
        // The copied seams still point to the other panorama's elements. The index there picks the
        // counterpart here; an image outside that chain becomes null.
        auto relink = [&](CImage* p) -> CImage* {
            const int k = other->IndexOf(p);
            return k >= 0 && k < int(m_listImages.size()) ? m_listImages[k] : nullptr;
        };
        s->SetPanorama(this);
        s->SetLeftImage(relink(s->m_pLeftImage));
        s->SetOwnerImage(relink(s->m_pOwnerImage));
        s->SetRightImage(relink(s->m_pRightImage));
    }
}

void CPanoramaImage::Describe(CFieldWriter& w) const {
    CImage::Describe(w);
    w.List("m_listImages", m_listImages);
    w.Double("m_fFocalLength", m_fFocalLength);
    w.Int("m_bCurvedFilm", m_bCurvedFilm);
}
