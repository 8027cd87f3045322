#pragma once
#include <cstdint>

#include "platform/CPixelRows.h"
#include "stitch/CRefineSums.h"

class CImage;

// The refinement's candidates, gathered a few horizontal offsets at a time:
// those of one vertical offset share their overlap rows, so each row pair
// comes from memory once for all of them.
class CRefineBatch {
public:
    static constexpr int kMaxCandidates = 8;

    CRefineBatch(CImage* pOwn, CImage* pRef, bool b48, bool mask, bool centre);

    // The sums of candidate (j, i); runs the batch from j up to jLast first
    // unless it holds them.
    const CRefineSums& Sums(int j, int i, int jLast) {
        if (i != m_nRow || j < m_nFirst || j >= m_nFirst + m_nCount) Run(j, i, jLast);
        return m_aSums[j - m_nFirst];
    }
    // Only the measure's moments of candidates (j[k], i[k]) into *sums[k], of
    // the blocks of rows in `blocks` (see CRefineSums::kAllBlocks), added to
    // those the sums hold when add; each row is read once for all of them
    // (48-bit: for all sharing their rows). True when the moments are those
    // of the blocks asked for, false when of all rows from zero (the wider
    // units are missing, or all blocks were asked for).
    bool Moments(const int* j, const int* i, int n, CRefineSums* const* sums, unsigned blocks, bool add);

private:
    void Run(int j0, int i, int jLast);

    const bool m_b48, m_bMask, m_bCentre;
    const int m_nWidth, m_nHeight, m_nRefWidth, m_nRefHeight;
    const CPixelRows m_refRows, m_ownRows;
    CRefineSums m_aSums[kMaxCandidates];
    int m_nRow = 0, m_nFirst = 0, m_nCount = 0;
};
