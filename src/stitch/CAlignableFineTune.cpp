/*
 * Measures local shifts between an element and its reference and turns them into a correction
 * grid. FineTune cuts the overlap into tiles, searches an offset for each and keeps the accepted
 * ones as CAlignRect decorations on the reference. BuildGrid reads those decorations back and
 * interpolates them at the grid nodes, weighted by inverse squared distance. The decorations are
 * the link between the two steps, so BuildGrid has to run after FineTune and before ClearFineTune
 * drops them.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/decorations/CAlignRect.h"
#include "image/decorations/CPanoramaView.h"
#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignableFullFilterImage.h"

void CAlignableFullFilterImage::ClearFineTune(CPanoramaView* pView) {
    if (m_pReference) m_pReference->SetDecorations(nullptr);
    if (!pView) return;
    // Tested before the removal, since an already empty view does not count as changed.
    if (!pView->GetDecorations()->empty()) pView->m_bChanged = true;
    pView->RemoveAllDecorations();
    pView->InvalidateAll();
}

namespace {

// Copies th rows of tw pixels starting at (x, y) into three 16-bit samples per
// pixel; display bytes are scaled by 256 and the third sample takes the mark.
void CopyTile(CImage* p, bool b48, int x, int y, int tw, int th, uint16_t* out) {
    for (int k = 0; k < th; k++) {
        if (b48) {
            std::memcpy(out, p->GetRow16(y + k) + size_t(x) * 3, size_t(tw) * 6);
            out += size_t(tw) * 3;
            continue;
        }
        const uint8_t* s = p->GetDisplayRow(y + k) + size_t(x) * 4;
        for (int i = 0; i < tw; i++, s += 4, out += 3) {
            out[0] = uint16_t(s[0] << 8);
            out[1] = uint16_t(s[1] << 8);
            // Scaling by 256 leaves bit 0 clear in each sample, so the mark fits there: a third
            // byte of 200 gives 51200, or 51201 when marked.
            out[2] = uint16_t((s[2] << 8) | (s[3] & 1));
        }
    }
}

bool AnyMarked(const uint16_t* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i] & 1) return true;
    return false;
}

// The position is 64-bit so that adding the tile size to an extreme offset cannot overflow.
bool Inside(const CImage* p, int64_t x, int64_t y, int cx, int cy) {
    return x >= 0 && y >= 0 && x + cx <= p->m_nWidth && y + cy <= p->m_nHeight;
}

}  // namespace

void CAlignableFullFilterImage::FineTune(CPanoramaView* pView) {
    CAlignableImage* pRef = m_pReference;
    if (!pRef) return;
    Update(0);
    pRef->Update(0);
    if (!HasRows(this) || !HasRows(pRef)) return;
    const CPanoramaDoc& s = Settings();
    const int side = std::min(m_nWidth, m_nHeight);
    // In mode 1 the setting is the tile size in pixels; otherwise it is the number of tiles along
    // the shorter side, so 20 tiles on 3000 pixels give 150. With no count set, the whole side is
    // one tile.
    int T = s.m_nTileMode == 1 ? s.m_nTiles : (s.m_nTiles > 0 ? side / s.m_nTiles : side);
    T = std::min(std::max(T, 4), side);
    const int Wo = GetOverlapWidth(), Ho = GetOverlapHeight();
    // An overlap of more than half a tile each way makes the rounded tile counts below at least 1,
    // so they can be divided by. T is tested first because it is a divisor here.
    if (T <= 0 || !(float(Wo) / T > 0.5f && float(Ho) / T > 0.5f)) return;
    // Tiles are stretched or shrunk to fit a whole number: an overlap of 500 with T = 150 rounds
    // to 3 tiles of 166 columns.
    const int tw = Wo / int(std::floor(float(Wo) / T + 0.5f));
    const int th = Ho / int(std::floor(float(Ho) / T + 0.5f));

    // Put back at the end, so that no gain change made during the tile searches outlasts the run.
    const float savedRatio = m_fGainRatio, savedRefGain = m_fReferenceGain, savedGain = m_fGain;
    const bool b48 = Is48Bit();
    if (!b48) {
        RenderDisplayAll();
        pRef->RenderDisplayAll();
    }
    CVistaloomApp* pApp = CVistaloomApp::Get();
    const std::string title = BatchTitle("Fine tuning", "Fine tuning images %d and  %d of %d", true);
    pApp->BeginProgress(0, title.c_str(), 1, "fine tuning");
    StartTimer(CTimingRecord::kFineTune);
    ClearFineTune(pView);

    const int dx = m_nOffsetX, dy = m_nOffsetY;
    const int x0 = (Wo % tw) / 2, y0 = (Ho % th) / 2 + std::max(0, -dy);
    const int nx = x0 + tw <= Wo ? (Wo - x0 - tw) / tw + 1 : 0;
    const int ny = y0 + th <= Ho ? (Ho - y0 - th) / th + 1 : 0;
    // At least 1, as it divides the progress count.
    const int total = std::max(nx * ny, 1);
    // Tile copies and their half-size buffers, reused for every tile.
    uint16_t** A = NewPyramid();
    uint16_t** B = NewPyramid();
    A[0] = static_cast<uint16_t*>(CAllocator::Allocate(size_t(tw) * th * 6));
    B[0] = static_cast<uint16_t*>(CAllocator::Allocate(size_t(tw) * th * 6));
    int done = 0;
    for (int y = y0; y + th <= Ho; y += th) {
        pApp->PollAbort();
        if (pApp->m_nAbortRequest != 0) break;
        for (int x = x0; x + tw <= Wo; x += tw) {
            pApp->PollAbort();
            if (pApp->m_nAbortRequest != 0) break;
            // Offsets that leave either image (never in a chain) make no tile.
            if (Inside(pRef, int64_t(dx) + x, int64_t(dy) + y, tw, th) && Inside(this, x, y, tw, th)) {
                CopyTile(pRef, b48, dx + x, dy + y, tw, th, A[0]);
                CopyTile(this, b48, x, y, tw, th, B[0]);
                const size_t n = size_t(tw) * th * 3;
                // With masking on, a single marked pixel in either copy rules the tile out.
                if (!(m_bMaskNoData && (AnyMarked(A[0], n) || AnyMarked(B[0], n)))) {
                    int ex = 0, ey = 0;
                    SearchOffset(A, B, tw, th, ex, ey, false, false, tw / 2, tw / 4, 0, 100, false);
                    // An interrupted search must not have its offset judged or stored.
                    if (pApp->m_nAbortRequest != 0) break;
                    // One direction may reach 3/8 of the tile if the other stays within 1/4. For a
                    // 160 x 160 tile, (50, 30) passes and (50, 50) does not.
                    const bool accept = (std::abs(ex) <= tw / 4 && std::abs(ey) <= 3 * th / 8) ||
                                        (std::abs(ex) <= 3 * tw / 8 && std::abs(ey) <= th / 4);
                    if (accept) {
                        auto* pRect = new CAlignRect(
                            CRect{dx + x + 1, dy + y + 1, dx + x + tw - 2, dy + y + th - 2});
                        // Stored with the sign reversed; BuildGrid reverses it again, so the grid
                        // carries the sign of the search result.
                        pRect->m_nDx = -ex;
                        pRect->m_nDy = -ey;
                        pRef->m_decorations.push_back(pRect);
                        if (pView) {
                            // The view gets a clone, so its list and the reference's share no
                            // object.
                            pView->AddDecorationTail(pRect->Clone());
                            pView->m_bChanged = true;
                            pView->InvalidateAll();
                        }
                    }
                }
            }
            done++;
            pApp->StepProgress(float(done) / total);
        }
        if (pApp->m_nAbortRequest != 0) break;
    }
    // The levels go first, as their pointers are held in the arrays freed next.
    FreeLevels(A);
    FreeLevels(B);
    CAllocator::Free(A);
    CAllocator::Free(B);
    m_fGainRatio = savedRatio;
    m_fReferenceGain = savedRefGain;
    m_fGain = savedGain;
    StopTimer(CTimingRecord::kFineTune);
    pApp->EndProgress();
}

namespace {

struct CMatch {
    double cx, cy;
    int ox, oy;
};

// Order by centre y, then x, each difference truncated to an integer.
int Compare(const CMatch& a, const CMatch& b) {
    // Centres less than one pixel apart in y count as one row. This is not transitive: 10 ties
    // with 10.5 and 10.5 with 11, yet 10 comes before 11.
    int d = int(a.cy - b.cy);
    return d != 0 ? d : int(a.cx - b.cx);
}

// Insertion sort: stable and well defined for the truncating comparison,
// which is not a strict weak ordering.
void SortMatches(std::vector<CMatch>& v) {
    for (size_t i = 1; i < v.size(); i++) {
        CMatch cur = v[i];
        size_t j = i;
        while (j > 0 && Compare(v[j - 1], cur) > 0) {
            v[j] = v[j - 1];
            j--;
        }
        v[j] = cur;
    }
}

}  // namespace

void CAlignableFullFilterImage::BuildGrid() {
    FreeGrid();
    if (!m_pReference) return;
    std::vector<CMatch> matches;
    for (CDecoration* d : m_pReference->m_decorations)
        if (auto* r = dynamic_cast<CAlignRect*>(d))
            matches.push_back({r->m_x + r->m_cx / 2.0, r->m_y + r->m_cy / 2.0, r->m_nDx, r->m_nDy});
    if (matches.empty()) return;
    SortMatches(matches);

    const int s = Settings().m_nGridSpacing > 0 ? Settings().m_nGridSpacing : 10;
    m_nGridSpacing = s;
    const int Wo = GetOverlapWidth(), Ho = GetOverlapHeight();
    if (Wo <= 0 || Ho <= 0) return;
    // One node more than the spacings needed to cover the overlap: 95 columns at spacing 10 take
    // 10 spacings and 11 nodes, the last at 100.
    AllocateGrid((Wo + s - 1) / s + 1, (Ho + s - 1) / s + 1);

    const int dx = m_nOffsetX, dy = m_nOffsetY, n = int(matches.size());
    // The squared diagonal of the overlap keeps the distances small, so that long products do not
    // overflow. It scales all weights of a node alike and cancels in the mean.
    const double norm = double(Wo) * Wo + double(Ho) * Ho;
    std::vector<double> dist, prefix, suffix;
    int start = 0, end = 0;
    for (int r = 0; r < m_nGridRows; r++) {
        const double rs = double(r) * s;
        const double yr = rs + dy;
        // The matches used for a row are a window of the sorted list, reaching half the overlap
        // width beyond the row and holding at least ten if there are that many. Both bounds grow
        // with r, so start and end only move forward.
        const double hi = Wo / 2 + std::max(rs, yr), lo = std::min(rs, yr) - Wo / 2;
        while (end < n && matches[end].cy < hi) end++;
        while (end - start < 10 && end < n) end++;
        while (start < end - 10 && matches[start].cy < lo) start++;
        const int k = end - start;
        dist.resize(k);
        prefix.resize(k + 1);
        suffix.resize(k + 1);
        for (int c = 0; c < m_nGridColumns; c++) {
            // Node positions are shifted into reference coordinates, where the match centres lie.
            const double xc = double(c) * s + dx;
            for (int j = 0; j < k; j++) {
                const CMatch& mt = matches[start + j];
                dist[j] = ((mt.cy - yr) * (mt.cy - yr) + (mt.cx - xc) * (mt.cx - xc)) / norm;
            }
            // w_j = product of the other distances, so w_j ~ 1/d_j without dividing by 0.
            prefix[0] = 1;
            // Running products from both ends give each weight without a division: distances 2, 3,
            // 4 yield weights 12, 8, 6, in the ratio of 1/2, 1/3, 1/4. A single zero distance
            // clears the other weights, so that match alone sets the node.
            for (int j = 0; j < k; j++) prefix[j + 1] = prefix[j] * dist[j];
            suffix[k] = 1;
            for (int j = k - 1; j >= 0; j--) suffix[j] = suffix[j + 1] * dist[j];
            double sw = 0, sx = 0, sy = 0;
            for (int j = 0; j < k; j++) {
                double w = prefix[j] * suffix[j + 1];
                sw += w;
                sx += w * matches[start + j].ox;
                sy += w * matches[start + j].oy;
            }
            if (sw <= 0) {
                // Several centres on the node (or underflow): their plain mean.
                int cnt = 0;
                // Tells the two cases apart: with centres on the node only those are averaged,
                // while after an underflow cnt is 0 and the whole window is. Either way sw ends
                // above 0 for the division below.
                for (int j = 0; j < k; j++)
                    if (dist[j] == 0) cnt++;
                for (int j = 0; j < k; j++) {
                    if (cnt && dist[j] != 0) continue;
                    sw += 1;
                    sx += matches[start + j].ox;
                    sy += matches[start + j].oy;
                }
            }
            m_ppGrid[r][c].dx = -sx / sw;
            m_ppGrid[r][c].dy = -sy / sw;
        }
    }
}
