/*
 * Cuts a region out of a source image and resamples it into an upright rectangle through a
 * projective mapping from output to source coordinates. The current tool and the decorations give
 * four corners, numbered clockwise from the top left; GetCorners works them out, ApplyDecorations
 * settles the output size from them, and BuildMatrix solves the mapping for that size. Update
 * computes pixels later, when they are stale, either by taking the source's pixels unchanged or by
 * running TrimRow over each output row. Point sampling skips stored pixels and goes through
 * m_matrix straight to the source, so the matrix has to match the current size and corners. The
 * mouse and key handlers create or move the decorations that the next call of GetCorners reads.
 */
#include "imageops/CCropImage.h"
#include "image/BilinearKernel.h"
#include "platform/CFieldWriter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/decorations/CCorner.h"
#include "image/decorations/CFixedSizeRect.h"
#include "image/decorations/CPanoramaView.h"
#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "project/CTimingRecord.h"
#include "project/CVistaloomApp.h"

IMPLEMENT_SERIAL(CCropImage, CImage, 1, false)

namespace {

const char kNoRegion[] = "Cannot crop image because crop region is not defined.";

// No region of any image reaches this far; beyond it corners are damage.
constexpr double kMaxCoordinate = 1e9;

// Truncation toward zero that stays defined for any double (NaN gives 0).
int SafeTrunc(double v) {
    // NaN is the one value unequal to itself. It would pass through std::clamp unchanged, and
    // converting it to int is undefined.
    if (!(v == v)) return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// A coordinate for a new decoration: truncated, and kept where sums of two
// still fit an int (the decorations add positions and sizes).
int DecorationCoord(double v) { return SafeTrunc(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)); }

// v + 0.5 truncated for v >= 0, v - 0.5 truncated below.
int RoundHalfAway(double v) { return SafeTrunc(v >= 0 ? v + 0.5 : v - 0.5); }

// The sum is formed in 64 bits and then saturates, so INT_MAX + 1 gives INT_MAX instead of
// overflowing.
int SafeAdd(int a, int b) {
    return int(std::clamp<long long>((long long)a + b, INT_MIN, INT_MAX));
}

// Gauss-Jordan elimination with full pivoting on a x = b (b becomes x).
// Pivots: the largest magnitude among rows and columns not yet pivoted,
// rows in order, columns in order within a row, a later equal one winning.
bool GaussJordan8(double a[8][8], double b[8]) {
    constexpr int n = 8;
    int used[n] = {};
    for (int step = 0; step < n; step++) {
        // Comparing with >= from 0 lets even a zero entry become the pivot, which the magnitude
        // test below then refuses. NaN entries fail the comparison; if nothing else is left, pcol
        // stays -1.
        double big = 0;
        int prow = -1, pcol = -1;
        for (int j = 0; j < n; j++) {
            if (used[j] == 1) continue;
            for (int k = 0; k < n; k++) {
                if (used[k] == 0) {
                    if (std::fabs(a[j][k]) >= big) big = std::fabs(a[j][k]), prow = j, pcol = k;
                } else if (used[k] > 1) {
                    return false;
                }
            }
        }
        if (pcol < 0 || ++used[pcol] > 1) return false;
        // Swapping rows brings the pivot onto the diagonal at the place of its own unknown, so
        // b[k] ends up as unknown k with no reordering at the end. Only b is meaningful
        // afterwards; the column order left in a is not restored.
        if (prow != pcol) {
            for (int k = 0; k < n; k++) std::swap(a[prow][k], a[pcol][k]);
            std::swap(b[prow], b[pcol]);
        }
        // Written as a negated >= so that a NaN pivot is refused together with one that is too
        // small.
        if (!(std::fabs(a[pcol][pcol]) >= 1e-06)) return false;
        const double inv = 1 / a[pcol][pcol];
        a[pcol][pcol] = 1;
        for (int k = 0; k < n; k++) a[pcol][k] *= inv;
        b[pcol] *= inv;
        for (int r = 0; r < n; r++) {
            if (r == pcol) continue;
            // The factor must be saved before its entry is cleared, because the row update below
            // still needs it.
            const double f = a[r][pcol];
            a[r][pcol] = 0;
            for (int k = 0; k < n; k++) a[r][k] -= a[pcol][k] * f;
            b[r] -= b[pcol] * f;
        }
    }
    return true;
}

// The first decoration in list order that is a T or derives from it; null for a null list or when
// there is none. Code that inserts at the front therefore decides what is found here.
template <class T>
T* FirstOf(const CDecorationList* pList) {
    if (!pList) return nullptr;
    for (CDecoration* d : *pList)
        if (T* p = dynamic_cast<T*>(d)) return p;
    return nullptr;
}

// Among markers with the same index, the first in list order is returned.
CCorner* CornerOf(const CDecorationList* pList, int index) {
    if (!pList) return nullptr;
    for (CDecoration* d : *pList)
        if (CCorner* c = dynamic_cast<CCorner*>(d); c && c->GetCorner() == index) return c;
    return nullptr;
}

// The table follows the clockwise corner numbering, so index 2 is bottom right although that
// cursor has the highest resource number of the four. Masking with 3 keeps any index inside the
// table.
CursorId CornerCursor(int index) {
    static const CursorId s_cursors[4] = {kCursorCornerTopLeft, kCursorCornerTopRight,
                                          kCursorCornerBottomRight, kCursorCornerBottomLeft};
    return s_cursors[index & 3];
}

double Distance(CDoublePoint a, CDoublePoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A size from a double: 0 for what no image can be (negative, NaN, huge).
int SizeOf(double v) {
    if (!(v >= 0 && v < double(INT_MAX))) return 0;
    return int(v);
}

// Floor of a double known to lie well inside the int range.
inline int FloorInt(double t) {
    // Conversion to int truncates toward zero, which is one too high for negative fractions: -2.5
    // becomes -2, and the comparison takes off 1 to give -3.
    int i = int(t);
    return i - (t < double(i));
}

// Positions beyond this (in 1/128 pixel) are outside every source; the test
// also refuses NaN and the infinities of a singular or degenerate mapping.
constexpr double kPosLimit = 1073741824.0;

// One output row of the projective loop: numerators and denominator advance
// by constant steps; one division per pixel. N is the pixel stride (3
// samples or 4 display bytes). Kept out of its caller, whose values would
// take the registers the loop needs (measured faster).
template <class T, int N>
[[gnu::noinline]] void TrimRow(const double m[3][3], double s, CRowsOf<T> rows, T* dst, int W, T bg,
                               unsigned maxValue) {
    const int Ws = rows.view.width, Hs = rows.view.height;
    // Locals: stores through dst (bytes) could alias anything else.
    const double m00 = m[0][0], m10 = m[1][0], m20 = m[2][0];
    // The mapping is evaluated at the centre of the row's first pixel, x = 0.5; the caller passes
    // s as the row's centre, j + 0.5.
    double X = m00 * 0.5 + m[0][1] * s + m[0][2];
    double Y = m10 * 0.5 + m[1][1] * s + m[1][2];
    double D = m20 * 0.5 + m[2][1] * s + m[2][2];
    for (int i = 0; i < W; i++, dst += N) {
        const double invD = 1 / D;
        // Source positions are in 1/128 pixel, rounded to the nearest step. If D is 0, the results
        // are infinite or NaN and fail the range test below.
        const double tx = invD * X * 128 + 0.5, ty = invD * Y * 128 + 0.5;
        // The step comes before the tests because a sampled pixel leaves the loop body early with
        // continue; a later step would be missed.
        X += m00, Y += m10, D += m20;
        // This has to precede FloorInt, whose conversion is defined only inside the int range.
        if (tx > -kPosLimit && tx < kPosLimit && ty > -kPosLimit && ty < kPosLimit) {
            // Subtracting 64, half a pixel, turns a position into an index, as pixel centres lie
            // at .5. With an unchanged mapping the first pixel has X = 0.5, so tx = 64.5, floor
            // 64, px = 0: source column 0 with fraction 0.
            const int px = FloorInt(tx) - 64, py = FloorInt(ty) - 64;
            const int ix = px >> 7, fx = px & 127, iy = py >> 7, fy = py & 127;
            // Sampling reads the right and lower neighbours too, so the last source column and row
            // cannot be a starting point, even with a zero fraction. A negative px such as -1
            // shifts to column -1 and is refused here.
            if (ix >= 0 && ix < Ws - 1 && iy >= 0 && iy < Hs - 1) {
                const T* a = rows[iy] + size_t(ix) * N;
                const T* c = rows[iy + 1] + size_t(ix) * N;
                for (int k = 0; k < 3; k++) {
                    const unsigned v = unsigned(Bilinear7::Sample(a[k], a[N + k], c[k], c[N + k], fx, fy));
                    dst[k] = T(std::min(v, maxValue));
                }
                if constexpr (N == 4) dst[3] = 0;
                continue;
            }
        }
        dst[0] = dst[1] = dst[2] = bg;
        if constexpr (N == 4) dst[3] = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CCropImage::CCropImage() {
    // With a recipe, Update and GetThumbnail take this class's own path; without one they hand
    // over to CImage at once.
    m_bHasRecipe = true;
    m_bRotatable = false;
}

CCropImage::CCropImage(CImage* pSource) {
    m_bHasRecipe = true;
    m_bRotatable = false;
    m_bDirty = true;   // no pixels yet
    m_pSource = pSource;
    if (pSource) CopyResolution(*pSource);
}

// Builds a new image for one photo from the project's trimming settings; the caller receives the
// new object. The size is not final yet: ApplyDecorations, reached through Approve for example,
// derives it from the region.
CCropImage* CCropImage::CreateTrimmed(CPanoramaDoc* pDoc, CImage* pPhoto, int tool) {
    CCropImage* p = new CCropImage(pPhoto);
    p->SetName("trimmed");
    p->SetDocument(pDoc);
    const int w = pPhoto ? pPhoto->GetWidth() : 0, h = pPhoto ? pPhoto->GetHeight() : 0;
    CSize size{w, h};
    if (tool != 0 && pDoc) size = {pDoc->m_nTrimWidth, pDoc->m_nTrimHeight};
    p->SetTrimmedSize(size.cx, size.cy);
    if (pDoc) p->SetEdges(pDoc->m_nTrimLeft, pDoc->m_nTrimRight, pDoc->m_nTrimTop, pDoc->m_nTrimBottom);
    // SetTool comes before the decorations are inserted, since a change of tool deletes those
    // already there. For tool 2 it also creates the rectangle that MoveFixedRect places below.
    p->SetTool(nullptr, tool, size.cx, size.cy);
    switch (tool) {
    case 1:
        // Inserted at the front, so FirstOf finds it ahead of any rectangle that SetTool may have
        // added.
        p->m_decorations.insert(p->m_decorations.begin(), new CCropRect(CRect{0, 0, w, h}));
        break;
    case 2:
        if (pDoc) p->MoveFixedRect(nullptr, pDoc->m_ptTrim.x, pDoc->m_ptTrim.y);
        break;
    case 3:
    case 4: {
        // The corners of the whole photo, clockwise from the top left. Inserting at the front from
        // 3 down to 0 leaves these four in ascending order.
        const CPoint at[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 3; i >= 0; i--)
            p->m_decorations.insert(p->m_decorations.begin(), new CCorner(at[i].x, at[i].y, i));
        break;
    }
    default:
        break;
    }
    if (pDoc) p->SetCorrection(&pDoc->m_colorCorrection);
    return p;
}

CCropImage* CCropImage::CreateCropped(CPanoramaDoc* pDoc, CImage* pShown, const CRect& rect) {
    CCropImage* p = new CCropImage(pShown);
    p->SetName("cropped");
    p->SetDocument(pDoc);
    // A size of 0 x 0 makes ApplyDecorations take the output size from the rectangle itself.
    p->SetTrimmedSize(0, 0);
    if (pDoc) {
        p->SetEdges(pDoc->m_nTrimLeft, pDoc->m_nTrimRight, pDoc->m_nTrimTop, pDoc->m_nTrimBottom);
        p->SetTool(nullptr, 1, pDoc->m_nTrimWidth, pDoc->m_nTrimHeight);
        p->SetCorrection(&pDoc->m_colorCorrection);
    } else {
        p->SetTool(nullptr, 1, 0, 0);
    }
    p->m_decorations.insert(p->m_decorations.begin(), new CCropRect(rect));
    return p;
}

// Returns false, after an alert, if the decorations define no usable region; the image is then 0 x
// 0.
bool CCropImage::Approve() {
    OnRecipeChanged();
    return ApplyDecorations(&m_decorations);
}

// ---------------------------------------------------------------------------
// Simple setters

void CCropImage::SetFlagA(bool b) { m_bFlagA = b; }
void CCropImage::SetFlagB(bool b) { m_bFlagB = b; }
// A side of 0 means "derive it": ApplyDecorations fills it in from the region's sides and stores
// the result here.
void CCropImage::SetTrimmedSize(int cx, int cy) { m_sizeTrimmed = {cx, cy}; }

// The edges are insets for the corner tools 3 and 4: GetCorners moves the markers inward by them,
// and SetTool adds them back when it places markers. Nothing is recomputed here.
void CCropImage::SetEdges(int left, int right, int top, int bottom) {
    m_nEdgeLeft = left, m_nEdgeRight = right, m_nEdgeTop = top, m_nEdgeBottom = bottom;
}

void CCropImage::MoveFixedRect(CPanoramaView* pView, int x, int y) {
    if (m_nTool != 2) return;
    // While a view shows the image, the view's decorations are the ones to move; otherwise the
    // image's own list is used.
    const CDecorationList* list = pView ? pView->GetDecorations() : &m_decorations;
    if (CFixedSizeRect* r = FirstOf<CFixedSizeRect>(list)) r->SetPosition(x, y);
}

// ---------------------------------------------------------------------------
// The region

bool CCropImage::GetCorners(const CDecorationList* pList, CDoublePoint p[4], bool found[4]) const {
    // Corners that are not found must still hold defined values, because callers compute distances
    // from all four.
    for (int i = 0; i < 4; i++) p[i] = {0, 0}, found[i] = false;
    switch (m_nTool) {
    case 0: {
        const double w = m_pSource ? m_pSource->GetWidth() : 0, h = m_pSource ? m_pSource->GetHeight() : 0;
        p[1] = {w, 0}, p[2] = {w, h}, p[3] = {0, h};
        std::fill(found, found + 4, true);
        return true;
    }
    case 1:
        if (const CCropRect* r = FirstOf<CCropRect>(pList)) {
            for (int i = 0; i < 4; i++) p[i] = r->GetCorner(i);
            std::fill(found, found + 4, true);
        }
        // True even without a rectangle: found stays false and the corners stay at the origin. A
        // caller that must know looks at found, as GetTrimOrigin and SetTool do.
        return true;
    case 2:
        if (const CFixedSizeRect* r = FirstOf<CFixedSizeRect>(pList)) {
            const CPoint at = r->GetPosition();
            const CSize sz = r->GetSize();
            // Added as doubles, so a position plus a size cannot overflow an int.
            const double x = at.x, y = at.y, x1 = x + double(sz.cx), y1 = y + double(sz.cy);
            p[0] = {x, y}, p[1] = {x1, y}, p[2] = {x1, y1}, p[3] = {x, y1};
            std::fill(found, found + 4, true);
        }
        return true;
    case 3:
    case 4:
        break;
    default:
        return true;   // no region: ApplyDecorations refuses it
    }

    if (pList) {
        for (CDecoration* d : *pList) {
            const CCorner* c = dynamic_cast<const CCorner*>(d);
            // The index addresses p and found directly, so any outside 0 to 3 must be skipped.
            if (!c || c->GetCorner() < 0 || c->GetCorner() > 3) continue;
            const CPoint at = c->GetPosition();
            p[c->GetCorner()] = {double(at.x), double(at.y)};
            found[c->GetCorner()] = true;
        }
    }
    // With a left edge of 10 and a top edge of 4, a marker for corner 0 at (100, 50) gives the
    // corner (110, 54).
    const double L = m_nEdgeLeft, R = m_nEdgeRight, T = m_nEdgeTop, B = m_nEdgeBottom;
    p[0].x += L, p[0].y += T;
    p[1].x -= R, p[1].y += T;
    p[2].x -= R, p[2].y -= B;
    p[3].x += L, p[3].y -= B;
    const bool all = found[0] && found[1] && found[2] && found[3];
    // Tool 3 keeps the free quadrilateral and needs all four corners, as none can be inferred.
    if (m_nTool == 3) return all;

    // Tool 4: squared into an upright rectangle.
    const int cx = m_sizeTrimmed.cx, cy = m_sizeTrimmed.cy;
    int left, top, right, bottom;
    bool ok;
    // With a full size given, one marker is enough: the first one found fixes the rectangle. For
    // 300 x 200 and only corner 2 at (500, 400), dx = 300 and dy = 200, giving left 200, top 200,
    // right 500 and bottom 400.
    if (cx != 0 && cy != 0) {
        int anchor = 0;
        while (anchor < 4 && !found[anchor]) anchor++;
        if (anchor == 4) return false;
        const CDoublePoint a = p[anchor];
        const double dx = (anchor == 1 || anchor == 2) ? cx : 0, dy = (anchor >= 2) ? cy : 0;
        left = SafeTrunc(a.x - dx), top = SafeTrunc(a.y - dy);
        right = SafeAdd(left, cx), bottom = SafeAdd(top, cy);
        ok = true;
    } else {
        if (!all) return false;
        // Each side is the mean of its two corners, rounded: left corners at x = 10 and 13 give
        // 11.5 and so 12.
        left = RoundHalfAway((p[0].x + p[3].x) / 2), top = RoundHalfAway((p[0].y + p[1].y) / 2);
        right = RoundHalfAway((p[1].x + p[2].x) / 2), bottom = RoundHalfAway((p[2].y + p[3].y) / 2);
        ok = true;
    }
    p[0] = {double(left), double(top)}, p[1] = {double(right), double(top)};
    p[2] = {double(right), double(bottom)}, p[3] = {double(left), double(bottom)};
    std::fill(found, found + 4, true);
    return ok;
}

CPoint CCropImage::GetTrimOrigin() const {
    CDoublePoint p[4];
    bool found[4];
    GetCorners(&m_decorations, p, found);
    // The result of GetCorners is not needed here; what counts is whether corner 0 is known.
    if (!found[0]) return {0, 0};
    return {DecorationCoord(p[0].x), DecorationCoord(p[0].y)};
}

bool CCropImage::ApplyDecorations(const CDecorationList* pList) {
    CDoublePoint p[4];
    bool found[4];
    bool ok = GetCorners(pList, p, found);
    // The old pixels and dependents are dropped whether or not the region turns out usable, since
    // either outcome changes the size or the mapping.
    Invalidate();
    FreeBuffers();
    InvalidateDependents();
    // Corners from a damaged file may be NaN or absurdly far away.
    for (const CDoublePoint& q : p)
        if (!(std::fabs(q.x) <= kMaxCoordinate && std::fabs(q.y) <= kMaxCoordinate)) ok = false;

    const double top = Distance(p[0], p[1]), bottom = Distance(p[3], p[2]);
    const double left = Distance(p[0], p[3]), right = Distance(p[1], p[2]);
    const int cx = m_sizeTrimmed.cx, cy = m_sizeTrimmed.cy;
    int W = 0, H = 0;
    if (ok) {
        if (cx == 0 && cy == 0) {
            // The mean of the two opposite sides, rounded: sides of 640 and 643 give 1284 * 0.5 =
            // 642. Storing the result makes it count as a given size from now on, also for tool 4
            // in GetCorners.
            W = SizeOf((top + bottom + 1) * 0.5);
            H = SizeOf((left + right + 1) * 0.5);
            m_sizeTrimmed = {W, H};
        } else if (cx == 0) {
            // The missing side follows the region's proportions: sides 300 and 200 with cy = 100
            // give 600 / 400 * 100 + 0.5, so W = 150. If both reference sides are 0, W stays 0 and
            // the region is refused below.
            if (left + right != 0) {
                W = SizeOf((top + bottom) / (left + right) * cy + 0.5);
                m_sizeTrimmed.cx = W;
            }
            H = cy;
        } else if (cy == 0) {
            if (top + bottom != 0) {
                H = SizeOf((left + right) / (top + bottom) * cx + 0.5);
                m_sizeTrimmed.cy = H;
            }
            W = cx;
        } else {
            W = cx, H = cy;
        }
    }
    if (W <= 0 || H <= 0 || !IsAcceptableSize(W, H)) ok = false;
    // A refused region leaves an empty image. The matrix keeps its former values, because the
    // method returns before BuildMatrix.
    if (!ok) W = H = 0;
    m_nWidth = W;
    m_nHeight = H;
    if (!ok) {
        CHost::Get()->MessageBox(kNoRegion, "Alert", EMessageIcon::Error, EMessageButtons::OK);
        return false;
    }
    // This has to follow the assignment of m_nWidth and m_nHeight, which BuildMatrix reads as the
    // output rectangle.
    BuildMatrix(p);
    return true;
}

void CCropImage::ApplyOwnDecorations() { ApplyDecorations(&m_decorations); }

// ---------------------------------------------------------------------------
// The transform

bool CCropImage::SolveProjective(const CDoublePoint out[4], const CDoublePoint src[4], double m[3][3]) {
    // Each corner pair must satisfy u = (m00 x + m01 y + m02) / (m20 x + m21 y + 1), and likewise
    // for v. Multiplying by the denominator gives two linear equations per pair, eight in all for
    // the eight unknowns.
    double a[8][8] = {}, b[8];
    for (int i = 0; i < 4; i++) {
        const double x = out[i].x, y = out[i].y, u = src[i].x, v = src[i].y;
        double* r0 = a[2 * i];
        double* r1 = a[2 * i + 1];
        r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -x * u, r0[7] = -y * u;
        r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -x * v, r1[7] = -y * v;
        b[2 * i] = u, b[2 * i + 1] = v;
    }
    const bool ok = GaussJordan8(a, b);
    // A singular system, such as one from coinciding corners, leaves a mapping that sends
    // everything to (0, 0). TrimRow paints that as background: 0.5 floors to 0, minus 64 is -64,
    // which is column -1.
    if (!ok) std::fill(b, b + 8, 0.0);
    m[0][0] = b[0], m[0][1] = b[1], m[0][2] = b[2];
    m[1][0] = b[3], m[1][1] = b[4], m[1][2] = b[5];
    m[2][0] = b[6], m[2][1] = b[7], m[2][2] = 1;
    return ok;
}

void CCropImage::BuildMatrix(const CDoublePoint corners[4]) {
    const double W = m_nWidth, H = m_nHeight;
    // These are the outer corners of the output, hence W and not W - 1; pixel centres lie half a
    // pixel inside, where TrimRow evaluates the mapping.
    const CDoublePoint out[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    bool finite = true;
    for (int i = 0; i < 4; i++)
        if (!(std::isfinite(corners[i].x) && std::isfinite(corners[i].y))) finite = false;
    if (finite) {
        SolveProjective(out, corners, m_matrix);
    } else {
        // The same mapping to (0, 0) that SolveProjective leaves for a singular system.
        std::memset(m_matrix, 0, sizeof m_matrix);
        m_matrix[2][2] = 1;
    }
}

bool CCropImage::MapPoint(float x, float y, float& u, float& v) const {
    const double D = m_matrix[2][0] * x + m_matrix[2][1] * y + m_matrix[2][2];
    const double U = (m_matrix[0][0] * x + m_matrix[0][1] * y + m_matrix[0][2]) / D;
    const double V = (m_matrix[1][0] * x + m_matrix[1][1] * y + m_matrix[1][2]) / D;
    // Refuses the infinities and NaN of a zero denominator, and keeps the values well within float
    // range. On failure u and v are left untouched.
    if (!(std::fabs(U) < 1e30 && std::fabs(V) < 1e30)) return false;
    u = float(U), v = float(V);
    return true;
}

// ---------------------------------------------------------------------------
// Pixels

void CCropImage::Sample16(float x, float y, uint16_t out[3]) {
    // The sample comes from the source through the matrix, so this image needs no computed pixels
    // of its own. The right and bottom borders, x = width and y = height, still count as inside.
    float u, v;
    if (m_pSource && x >= 0 && x <= m_nWidth && y >= 0 && y <= m_nHeight && MapPoint(x, y, u, v)) {
        m_pSource->Sample16(u, v, out);
        return;
    }
    out[0] = out[1] = out[2] = uint16_t(Background() | 1);
}

void CCropImage::Sample8(float x, float y, uint8_t out[4]) {
    float u, v;
    if (m_pSource && x >= 0 && x <= m_nWidth && y >= 0 && y <= m_nHeight && MapPoint(x, y, u, v)) {
        m_pSource->Sample8(u, v, out);
        return;
    }
    // The low byte of the background, the same one ComputeAll uses for display pixels.
    out[0] = out[1] = out[2] = uint8_t(Background() & 0xff);
    out[3] = 1;
}

void CCropImage::PrepareSampling(bool b48) {
    // Samples are read from the source, so it is the source that has to be ready.
    if (m_pSource) m_pSource->PrepareSampling(b48);
}

bool CCropImage::IdentityRegion(const CDoublePoint p[4]) const {
    // Exact comparison is enough here, as whole-image corners come from integers. Recognising this
    // case matters: TrimRow would paint the last column and row as background, because they have
    // no right or lower neighbour.
    if (!m_pSource) return false;
    const double ws = m_pSource->GetWidth(), hs = m_pSource->GetHeight();
    return m_nWidth == m_pSource->GetWidth() && m_nHeight == m_pSource->GetHeight() &&
           p[0] == CDoublePoint{0, 0} && p[1] == CDoublePoint{ws, 0} && p[2] == CDoublePoint{ws, hs} &&
           p[3] == CDoublePoint{0, hs};
}

void CCropImage::Update(int quality) {
    if (!m_bHasRecipe) {
        CImage::Update(quality);
        return;
    }
    if (quality > 0) {
        // Improving samples through m_matrix: it must describe the region now.
        CDoublePoint p[4];
        bool found[4];
        GetCorners(&m_decorations, p, found);
        BuildMatrix(p);
        if (m_bDirty && m_strPixelFile.empty()) m_nQuality = 0;   // stale pixels: improve again
        CImage::Update(quality);
        return;
    }
    if (!m_bDirty) return;
    // If the file name is still set after the base class's turn, the work ends there. If that call
    // has emptied it, the pixels are computed from the source below.
    if (!m_strPixelFile.empty()) {
        CImage::Update(quality);
        if (!m_strPixelFile.empty()) return;
    }
    m_nQuality = quality;
    m_bDirty = false;
    CDoublePoint p[4];
    bool found[4];
    GetCorners(&m_decorations, p, found);
    BuildMatrix(p);
    // ComputeAll and TakeSourcePixels both dereference the source, so this case must be caught
    // before them.
    if (m_nWidth <= 0 || m_nHeight <= 0 || !m_pSource) {
        SetWidth(m_nWidth);
        SetHeight(m_nHeight);   // background only
    } else if (IdentityRegion(p)) {
        TakeSourcePixels(quality);
    } else {
        ComputeAll();
    }
    m_rcComputed = {0, m_nWidth, 0, m_nHeight};
    if (m_pSource) m_pSource->SwapOut();
}

// The whole source as it is: its 48-bit store shared, or its display copied.
void CCropImage::TakeSourcePixels(int quality) {
    CImage* s = m_pSource;
    s->Update(quality);
    // This image's former store has to be given up before the pointer is replaced.
    ReleasePixels();
    FreeRowBuffer();
    if (Uses48BitStore() && s->m_pPixels) {
        FreeDisplay();
        m_pPixels = s->m_pPixels;
        // The store is shared, not copied, and the count has to include this image as a holder.
        m_pPixels->m_nRefCount++;
        InvalidateDisplay();
        return;
    }
    // A 24-bit image keeps display pixels; a 48-bit source is rendered
    // through the project's correction first.
    s->RenderDisplayAll();
    // The size is widened before multiplying, so large images do not overflow an int.
    // IdentityRegion has already established equal dimensions, so the two displays correspond byte
    // for byte.
    const size_t bytes = size_t(m_nWidth) * size_t(m_nHeight) * 4;
    m_bSkipFill = s->m_pDisplay && s->m_nDisplayBytes >= bytes;   // the copy writes every pixel
    EnsureDisplayBuffer();
    // The flag applies to that single allocation and must not carry over to later ones.
    m_bSkipFill = false;
    if (m_pDisplay && s->m_pDisplay && s->m_nDisplayBytes >= bytes && m_nDisplayBytes >= bytes)
        std::memcpy(m_pDisplay, s->m_pDisplay, bytes);
}

void CCropImage::ComputeAll() {
    CImage* s = m_pSource;
    const bool b45 = Uses48BitStore();
    // For a 24-bit result the rows come from the source's display, which must therefore be
    // rendered before PreparedRows is called.
    if (!b45) s->RenderDisplayAll();
    const std::string title = BatchTitle("Trimming", "Trimming image %d of %d");
    StartTimer(CTimingRecord::kCrop);
    m_pApp->BeginProgress(0, title.c_str(), 0, "");

    CPixelRows rows;
    // When there are no rows, a width and height of 0 make TrimRow's neighbour test fail for each
    // pixel, and no source memory is touched.
    if (s->GetWidth() > 0 && s->GetHeight() > 0) rows = s->PreparedRows(b45);
    if (!rows.ok()) rows.width = rows.height = 0;   // no pixels to read: all background
    SetWidth(m_nWidth);
    SetHeight(m_nHeight);
    const int W = m_nWidth, H = m_nHeight;
    const uint16_t bg = Background();
    for (int j = 0; j < H; j++) {
        const double sj = j + 0.5;
        // Rows are stored bottom up: with H = 100, output row 0 goes to stored row 99.
        const size_t at = size_t(H - 1 - j) * size_t(W);
        if (b45 && m_pPixels)
            TrimRow<uint16_t, 3>(m_matrix, sj, {rows}, m_pPixels->m_pData + at * 3, W, bg, 65535);
        else if (!b45 && m_pDisplay)
            TrimRow<uint8_t, 4>(m_matrix, sj, {rows}, m_pDisplay + at * 4, W, uint8_t(bg & 0xff), 255);
        if (j % 100 == 0) m_pApp->StepProgress(float(j + 1) / float(H));
    }
    m_pApp->EndProgress();
    StopTimer(CTimingRecord::kCrop);
}

// ---------------------------------------------------------------------------
// Tools

void CCropImage::SetTool(CPanoramaView* pView, int tool, int cx, int cy) {
    const CDecorationList* list = pView ? pView->GetDecorations() : &m_decorations;
    CDoublePoint p[4];
    bool f[4];
    // The region is read under the old tool and before the decorations are removed, so that it can
    // be carried over to the new tool.
    GetCorners(list, p, f);
    // Choosing the same tool again changes nothing, except for tool 2, whose rectangle is rebuilt
    // with the new size.
    if (tool == m_nTool && tool != 2) return;
    const bool changed = tool != m_nTool;
    if (pView)
        pView->RemoveAllDecorations();
    else
        DeleteDecorations();
    if (changed) {
        m_nTool = tool;
        m_nNextCorner = 0;
    }
    m_sizeFixedRect = {cx, cy};
    auto add = [&](CDecoration* d) {
        if (pView)
            pView->AddDecoration(d);
        else
            m_decorations.insert(m_decorations.begin(), d);
    };
    switch (tool) {
    case 1: {
        // A missing corner is completed from its two neighbours, so two diagonal ones suffice.
        // From corner 0 at (10, 20) and corner 2 at (110, 90), corner 1 becomes (110, 20) and
        // corner 3 becomes (10, 90). With two adjacent corners missing, no rectangle is made.
        for (int i = 0; i < 4; i++) {
            const int prev = (i + 3) % 4, next = (i + 1) % 4;
            if (f[i] || !f[prev] || !f[next]) continue;
            p[i] = (i % 2 == 1) ? CDoublePoint{p[next].x, p[prev].y} : CDoublePoint{p[prev].x, p[next].y};
            f[i] = true;
        }
        if (f[0] && f[1] && f[2] && f[3]) {
            CRect r{DecorationCoord((p[3].x + p[0].x) / 2 + 0.5), DecorationCoord((p[1].y + p[0].y) / 2 + 0.5),
                    DecorationCoord((p[2].x + p[1].x) / 2 + 0.5), DecorationCoord((p[2].y + p[3].y) / 2 + 0.5)};
            add(new CCropRect(r));
        }
        break;
    }
    case 2:
        add(new CFixedSizeRect(DecorationCoord(p[0].x), DecorationCoord(p[0].y), cx, cy));
        break;
    case 3:
    case 4: {
        if (!changed) break;
        // GetCorners has already moved the corners inward and will do so again for the new
        // markers. Adding the edges back keeps the region in place: with a left edge of 10, corner
        // 110 gets a marker at 100, which reads as 110 again.
        const double L = m_nEdgeLeft, R = m_nEdgeRight, T = m_nEdgeTop, B = m_nEdgeBottom;
        const CDoublePoint outward[4] = {{-L, -T}, {R, -T}, {R, B}, {-L, B}};
        for (int i = 0; i < 4; i++)
            if (f[i])
                add(new CCorner(DecorationCoord(p[i].x + outward[i].x), DecorationCoord(p[i].y + outward[i].y), i));
        break;
    }
    default:
        break;
    }
}

int CCropImage::QueryApply(CPanoramaView* pView) {
    // The result is 1 without a question when there is nothing to ask about; otherwise it is the
    // host's answer.
    if (!pView || !pView->m_bChanged) return 1;
    const CDecorationList* list = pView->GetDecorations();
    auto ask = [](const char* text, EMessageButtons buttons) {
        return CHost::Get()->MessageBox(text, "Alert", EMessageIcon::Warning, buttons);
    };
    switch (m_nTool) {
    case 1:
        return FirstOf<CCropRect>(list) ? ask("Crop image?", EMessageButtons::YesNoCancel) : 1;
    case 2:
        return FirstOf<CFixedSizeRect>(list) ? ask("Crop image?", EMessageButtons::YesNoCancel) : 1;
    case 3:
    case 4: {
        if (!FirstOf<CCorner>(list)) return 1;
        bool missing = false;
        for (int i = 0; i < 4; i++)
            if (!CornerOf(list, i)) missing = true;
        // Tool 3 cannot form a region from fewer than four corners, so the question is about
        // discarding them. Tool 4 may manage with one when the size is given, and so still offers
        // to crop.
        if (missing && m_nTool == 3) return ask("Discard corners?", EMessageButtons::OKCancel);
        return ask("Crop image?", EMessageButtons::YesNoCancel);
    }
    default:
        return 1;
    }
}

// Returns the decoration that the click creates or moves, or null if the tool's rectangle already
// exists. A new decoration is not put into any list here, whereas a corner that already exists is
// returned from the view's list.
CDecoration* CCropImage::OnViewLButtonDown(CPanoramaView* pView, unsigned, int x, int y) {
    if (!pView) return nullptr;
    const CDecorationList* list = pView->GetDecorations();
    switch (m_nTool) {
    case 1:
        return FirstOf<CCropRect>(list) ? nullptr : new CCropRect(x, y, 0, 0);
    case 2:
        return FirstOf<CFixedSizeRect>(list) ? nullptr
                                             : new CFixedSizeRect(x, y, m_sizeFixedRect.cx, m_sizeFixedRect.cy);
    case 3:
    case 4: {
        // Successive clicks go through corners 0, 1, 2, 3 and then 0 again, so a fifth click moves
        // the first marker.
        const int c = m_nNextCorner & 3;
        m_nNextCorner = (c + 1) % 4;
        if (CCorner* corner = CornerOf(list, c)) {
            corner->SetPosition(x, y);
            return corner;
        }
        return new CCorner(x, y, c);
    }
    default:
        return nullptr;
    }
}

CursorId CCropImage::OnViewKeyDown(CPanoramaView*, unsigned nChar, unsigned, unsigned, CPoint) {
    // Space skips one corner, wrapping from 3 to 0, and the cursor for the new corner is returned
    // at once.
    if (nChar != VK_SPACE || !IsCornerTool()) return kNoCursor;
    m_nNextCorner = ((m_nNextCorner & 3) + 1) % 4;
    return CornerCursor(m_nNextCorner);
}

CursorId CCropImage::OnViewMouseMove(CPanoramaView* pView, unsigned, CPoint) {
    const CDecorationList* list = pView ? pView->GetDecorations() : nullptr;
    // The placing cursor shows only while there is no rectangle, the same condition under which a
    // click creates one. Without a view the list is null and counts as empty.
    if (m_nTool == 1 && !FirstOf<CCropRect>(list)) return kCursorCropRect;
    if (m_nTool == 2 && !FirstOf<CFixedSizeRect>(list)) return kCursorFixedRect;
    if (IsCornerTool()) return CornerCursor(m_nNextCorner);
    return kNoCursor;
}

// ---------------------------------------------------------------------------
// Copies, thumbnails, record

CImage* CCropImage::Clone() const { return CImage::Clone(); }

void CCropImage::CopyOwnMembers(const CCropImage& s) {
    m_bFlagA = s.m_bFlagA;
    m_sizeTrimmed = s.m_sizeTrimmed;
    m_bFlagB = s.m_bFlagB;
    m_nTool = s.m_nTool;
    m_nNextCorner = s.m_nNextCorner;
    m_sizeFixedRect = s.m_sizeFixedRect;
    SetEdges(s.m_nEdgeLeft, s.m_nEdgeRight, s.m_nEdgeTop, s.m_nEdgeBottom);
}

void CCropImage::CopyFrom(const CImage* pSrc) {
    if (!pSrc || pSrc == this) return;
    CImage::CopyFrom(pSrc);
    // From an image of another class only the base part is copied; the trimming settings here keep
    // their values.
    if (const CCropImage* s = dynamic_cast<const CCropImage*>(pSrc)) CopyOwnMembers(*s);
}

void CCropImage::PropagateRecipeChange() {
    // Without decorations the thumbnail fails the reuse test in GetThumbnail as long as this image
    // has some, so it is rebuilt at the next request.
    if (m_pThumbnail) m_pThumbnail->SetDecorations(nullptr);
    CImage::PropagateRecipeChange();
}

CImage* CCropImage::GetThumbnail(int cx, int cy, int orient) {
    if (!m_bHasRecipe) return CImage::GetThumbnail(cx, cy, orient);
    // Turns the box to match the image: for a 600 x 400 image, a box of 100 x 150 becomes 150 x
    // 100.
    if (orient == 1 && (m_nHeight < m_nWidth) != (cy < cx)) std::swap(cx, cy);
    if (CImage* t = m_pThumbnail; t && t->m_nWidth > 0 && t->m_nHeight > 0) {
        // A thumbnail fits when it touches the box on one side and stays within it on the other; a
        // smaller one is made anew.
        const bool fits = (t->m_nWidth == cx && t->m_nHeight <= cy) || (t->m_nWidth <= cx && t->m_nHeight == cy);
        if (fits && (!t->m_decorations.empty() || m_decorations.empty())) return t;
    }
    // The result may be this image itself. Otherwise it is the thumbnail held in m_pThumbnail,
    // which a later call may delete, so callers must not delete it or keep it for long.
    if (m_nWidth <= cx && m_nHeight <= cy) return this;
    delete m_pThumbnail;
    m_pThumbnail = nullptr;
    CCropImage* t = new CCropImage(m_pSource);
    t->SetCorrection(m_pCorrection);
    t->SetName(m_strName + " thumbnail");
    t->SetDocument(m_pDoc);
    // The decorations stay in source coordinates: the thumbnail samples the same region of the
    // same source, and just its smaller output size changes the mapping.
    t->SetDecorations(&m_decorations);
    t->SetWidth(ThumbnailWidth(cx, cy, orient));
    t->SetHeight(ThumbnailHeight(cx, cy, orient));
    t->SetFlagA(false);
    t->SetTrimmedSize(t->m_nWidth, t->m_nHeight);
    t->SetFlagB(false);
    t->SetEdges(m_nEdgeLeft, m_nEdgeRight, m_nEdgeTop, m_nEdgeBottom);
    // Set directly, because SetTool would delete the decorations just copied.
    t->m_nTool = m_nTool;
    if (m_nTool == 4) {
        // The squared corners become a cropping-style rectangle.
        t->SetTrimmedSize(m_sizeTrimmed.cx, m_sizeTrimmed.cy);
        // GetCorners squares tool 4's corners with m_sizeTrimmed in source pixels, so the full
        // size must be in place while SetTool converts them. The thumbnail's own size would give a
        // far too small rectangle; it is put back afterwards.
        t->SetTool(nullptr, 1, m_sizeTrimmed.cx, m_sizeTrimmed.cy);
        t->SetTrimmedSize(t->m_nWidth, t->m_nHeight);
    }
    t->m_nNextCorner = 0;
    t->m_sizeFixedRect = m_sizeFixedRect;
    t->m_bDirty = true;
    m_pThumbnail = t;
    m_nThumbBoxWidth = cx;
    m_nThumbBoxHeight = cy;
    return t;
}

void CCropImage::Serialize(CArchive& ar) {
    CImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteFlag(m_bFlagA);
        ar << int32_t(m_sizeTrimmed.cx) << int32_t(m_sizeTrimmed.cy);
        ar.WriteFlag(m_bFlagB);
        ar << int32_t(m_nTool) << int32_t(m_nNextCorner);
        ar << int32_t(m_sizeFixedRect.cx) << int32_t(m_sizeFixedRect.cy);
        ar << int32_t(m_nEdgeLeft) << int32_t(m_nEdgeRight) << int32_t(m_nEdgeTop) << int32_t(m_nEdgeBottom);
        return;
    }
    // Reading follows the order of writing exactly. The numbers go into a local array first, so
    // that they are checked before any of them reaches a member.
    int32_t v[11];
    m_bFlagA = ar.ReadFlag();
    ar >> v[0] >> v[1];
    m_bFlagB = ar.ReadFlag();
    for (int i = 2; i < 10; i++) ar >> v[i];
    if (!IsAcceptableSize(v[0], v[1]))
        throw CArchiveException("A trimmed size of " + std::to_string(v[0]) + " x " + std::to_string(v[1]));
    // Sides beyond any image would overflow the rectangle's own arithmetic.
    if (v[4] < 0 || v[5] < 0 || v[4] > 100000000 || v[5] > 100000000)
        throw CArchiveException("A fixed rectangle of " + std::to_string(v[4]) + " x " + std::to_string(v[5]));
    if (v[2] < 0 || v[2] > 4) throw CArchiveException("A trimming tool " + std::to_string(v[2]));
    m_sizeTrimmed = {v[0], v[1]};
    m_nTool = v[2];
    // A bad next corner only affects where the next click goes, so it falls back to 0 instead of
    // refusing the file.
    m_nNextCorner = (v[3] >= 0 && v[3] <= 3) ? v[3] : 0;
    m_sizeFixedRect = {v[4], v[5]};
    SetEdges(v[6], v[7], v[8], v[9]);
    m_bDirty = true;
    CDoublePoint p[4];
    bool found[4];
    // The matrix is not stored. It is rebuilt last because GetCorners reads the tool, the trimmed
    // size and the edges assigned above.
    GetCorners(&m_decorations, p, found);
    BuildMatrix(p);
}

void CCropImage::Describe(CFieldWriter& w) const {
    CImage::Describe(w);
    // The same fields in the same order as Serialize writes them.
    w.Bool("m_bFlagA", m_bFlagA);
    w.Size("m_sizeTrimmed", m_sizeTrimmed.cx, m_sizeTrimmed.cy);
    w.Bool("m_bFlagB", m_bFlagB);
    w.Int("m_nTool", m_nTool);
    w.Int("m_nNextCorner", m_nNextCorner);
    w.Size("m_sizeFixedRect", m_sizeFixedRect.cx, m_sizeFixedRect.cy);
    w.Int("m_nEdgeLeft", m_nEdgeLeft);
    w.Int("m_nEdgeRight", m_nEdgeRight);
    w.Int("m_nEdgeTop", m_nEdgeTop);
    w.Int("m_nEdgeBottom", m_nEdgeBottom);
}
