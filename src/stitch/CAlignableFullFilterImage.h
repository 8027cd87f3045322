#pragma once
#include <cstdint>

#include "stitch/CAlignableImage.h"

class CRefineSums;

// One node of the fine-tune displacement grid: the local residual offset of
// the element against its reference.
struct CGridNode {
    double dx = 0, dy = 0;
};

// Chain element for photographs on curved film (already cylindrical): its
// pixels are its source's. Aligns by a coarse-to-fine search on reduced
// copies, measures the brightness ratio of the pair and fine-tunes the
// overlap tile by tile into a displacement grid.
class CAlignableFullFilterImage : public CAlignableImage {
    DECLARE_SERIAL(CAlignableFullFilterImage)
public:
    CAlignableFullFilterImage();
    explicit CAlignableFullFilterImage(CImage* pSource);
    ~CAlignableFullFilterImage() override;

    // The CAlignableImage record, then grid columns, rows (written 0), spacing
    // and, when both counts read are non-zero, the nodes (file version >= 2).
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    void SwapOut() override;

    // Offset, gain ratio and gains against m_pReference (unchanged when
    // cancelled). Needs m_pReference, m_bAutoExposure, m_bCenterWeighted set.
    void Align() override;
    // Without a grid: column-tent-weighted mean of reference/own sample ratios
    // in (0.5, 2); with one: the same over the grid-morphed samples. Uses the
    // cached m_fGainRatio when it is positive.
    void ComputeGain(int dx, int dy) override;
    void ClearFineTune(CPanoramaView* pView) override;
    // Matches tiles of the overlap and appends a CAlignRect per accepted match
    // to the reference's decorations (and a clone to pView when given).
    void FineTune(CPanoramaView* pView) override;
    // Rebuilds the grid from the reference's CAlignRect decorations; no grid
    // when there are none.
    void BuildGrid() override;
    void FreePyramid() override;
    void FreeGrid() override;
    // With a displacement grid: float ramps, the pair morphed by the grid
    // across the band (undisplaced at its edges), bilinear samples.
    void BlendInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pSeam) override;
    void SampleBlended16(float x, float y, uint16_t out[3], int ox, int oy, CSeam* pSeam) override;
    void SampleBlended8(float x, float y, uint8_t out[4], int ox, int oy, CSeam* pSeam) override;
    void PrepareBlendedSampling(bool b48) override;

    // Coarse-to-fine search of the offset of B against A (arrays of reduced
    // copies, index 0 of a x b pixels, three 16-bit samples each, rows
    // top-down; null-terminated, with room for every level). dx, dy: in/out.
    // d: centre-weighted measure; e: reuse existing half-size copies (else
    // remake them in their buffers); f: minimum size (levels are halved while
    // f < a and f < b); g: range at the coarsest level; h, l: minimum and
    // maximum overlap width in percent of a; m: rightward only (dx >= 1).
    // Stops between candidates on cancel or interrupt, keeping the best so far.
    void SearchOffset(uint16_t** A, uint16_t** B, int a, int b, int& dx, int& dy, bool d, bool e,
                      int f, int g, int h, int l, bool m);

    // Resamples the whole image to an m x m reduced copy (7-bit bilinear,
    // centre-aligned, edges repeated). Caller frees with CAllocator::Free.
    uint16_t* MakeBaseCopy(int m);
    // Largest power of two not above max(all four sides) - 1.
    static int BaseSize(int w, int h, int wr, int hr);
    // Whether memory can hold the square base copies of size m of a pair (on
    // the calling thread: says why and stops the stitch as a cancel when not).
    static bool BaseCopiesFit(int m);
    // Every reduced copy an alignment of side m uses (the base copy and its
    // halvings down to the search's minimum size), made ahead of the pair's
    // search, which then only reuses them; nothing when the image has no rows.
    void BuildPyramid(int m);

    // Bilinear interpolation of the grid at overlap position (x, y) (node
    // spacing m_nGridSpacing; positions beyond the last cell use it). Requires a grid.
    void GridDisplacement(double x, double y, double& Dx, double& Dy) const;

    // Fields, in declaration order.
    uint16_t** m_ppPyramid = nullptr;   // [0] base copy, each next half; null-terminated
    int m_nGridColumns = 0;
    int m_nGridRows = 0;
    int m_nGridSpacing = 10;
    CGridNode** m_ppGrid = nullptr;     // m_nGridRows rows of m_nGridColumns nodes

    static constexpr int kMaxLevels = 32;
    int m_nPyramidSize = 0;             // side of m_ppPyramid[0] (0 = none)

protected:
    friend class CBoundedSearch;
    friend class CInOrderSearch;
    void AllocateGrid(int columns, int rows);
    static uint16_t** NewPyramid();
    static void FreeLevels(uint16_t** pp);
    // Brightness ratio over the grid-morphed overlap (with m_ppGrid).
    float GridGainRatio(int dx, int dy);
    // From the sums of one pass over the full-resolution overlap of the
    // candidate (j, i): sets the ratio and gains as ComputeGain would, then
    // the measure with them; false when nothing of the pair takes part.
    bool MeasureFull(int j, int i, const CRefineSums& sums, double& measure);
    // The refinement's candidates within g of (dx, dy) in order; the best offset,
    // ratio and gains go to the arguments. False when cancelled.
    bool Refine(int dx, int dy, int g, int& bx, int& by, float& ratio, float& refGain, float& gain);
    bool Cancelled() const;
    // The image has a size and its rows in the store the project uses (a
    // source that could not be computed may leave none).
    bool HasRows(CImage* pImage) const;
    // Counts rows compared; steps the progress every 100 when this image reports.
    void StepRows(int rows);
};
