/*
 * Turns candidate offsets between two images into overlaps and has the sum kernels read the
 * prepared rows for several at once. Run fills the cache that Sums serves from, while Moments
 * writes to the caller's sums and leaves that cache alone.
 */
#include "stitch/CRefineBatch.h"

#include <algorithm>
#include <vector>

#include "image/CImage.h"
#include "stitch/AlignKernels.h"

using AlignKernels::COverlap;

CRefineBatch::CRefineBatch(CImage* pOwn, CImage* pRef, bool b48, bool mask, bool centre)
    : m_b48(b48), m_bMask(mask), m_bCentre(centre), m_nWidth(pOwn->m_nWidth), m_nHeight(pOwn->m_nHeight),
      m_nRefWidth(pRef->m_nWidth), m_nRefHeight(pRef->m_nHeight), m_refRows(pRef->PreparedRows(b48)),
      m_ownRows(pOwn->PreparedRows(b48)) {}

bool CRefineBatch::Moments(const int* j, const int* i, int n, CRefineSums* const* sums, unsigned blocks, bool add) {
    std::vector<COverlap> o(n);
    for (int k = 0; k < n; k++)
        o[k] = AlignKernels::Overlap(m_nWidth, m_nHeight, m_nRefWidth, m_nRefHeight, j[k], i[k]);
    if (m_b48) {
        CRefineSums::RunMoments16(sums, o.data(), n, {m_refRows}, {m_ownRows}, m_bCentre, blocks, add);
        return blocks != CRefineSums::kAllBlocks;
    }
    if (blocks != CRefineSums::kAllBlocks &&
        CRefineSums::SampleMoments8(sums, o.data(), n, {m_refRows}, {m_ownRows}, m_bMask, blocks, add))
        return true;
    // This fallback takes neither blocks nor add, so a caller adding up blocks must drop its
    // earlier partial moments when it gets false.
    CRefineSums::RunMoments8(sums, o.data(), n, {m_refRows}, {m_ownRows}, m_bMask);
    return false;
}

void CRefineBatch::Run(int j0, int i, int jLast) {
    m_nRow = i;
    m_nFirst = j0;
    // At least 1, so a jLast below j0 still yields j0 itself. With j0 = -3 and jLast = 12, 16 is
    // cut to 8, holding -3 to 4; asking for 5 runs again.
    m_nCount = std::clamp(jLast - j0 + 1, 1, kMaxCandidates);
    COverlap o[kMaxCandidates];
    CRefineSums* ps[kMaxCandidates];
    for (int c = 0; c < m_nCount; c++) {
        o[c] = AlignKernels::Overlap(m_nWidth, m_nHeight, m_nRefWidth, m_nRefHeight, j0 + c, i);
        ps[c] = &m_aSums[c];
    }
    if (m_b48) CRefineSums::Run16(ps, o, m_nCount, {m_refRows}, {m_ownRows}, m_bCentre);
    else CRefineSums::Run8(ps, o, m_nCount, {m_refRows}, {m_ownRows}, m_bMask, m_bCentre);
}
