#include "stitch/CRefineBatch.h"

#include <algorithm>

#include "image/CImage.h"
#include "stitch/AlignKernels.h"

using AlignKernels::COverlap;

CRefineBatch::CRefineBatch(CImage* pOwn, CImage* pRef, bool b48, bool mask, bool centre)
    : m_b48(b48), m_bMask(mask), m_bCentre(centre), m_nWidth(pOwn->m_nWidth), m_nHeight(pOwn->m_nHeight),
      m_nRefWidth(pRef->m_nWidth), m_nRefHeight(pRef->m_nHeight) {
    for (int r = 0; r < m_nRefHeight; r++) {
        if (b48) m_vRef16.push_back(pRef->GetRow16(r));
        else m_vRef8.push_back(pRef->GetDisplayRow(r));
    }
    for (int r = 0; r < m_nHeight; r++) {
        if (b48) m_vOwn16.push_back(pOwn->GetRow16(r));
        else m_vOwn8.push_back(pOwn->GetDisplayRow(r));
    }
}

bool CRefineBatch::Moments(const int* j, const int* i, int n, CRefineSums* const* sums, unsigned blocks, bool add) {
    std::vector<COverlap> o(n);
    for (int k = 0; k < n; k++)
        o[k] = AlignKernels::Overlap(m_nWidth, m_nHeight, m_nRefWidth, m_nRefHeight, j[k], i[k]);
    if (m_b48) {
        CRefineSums::RunMoments16(sums, o.data(), n, m_vRef16.data(), m_vOwn16.data(), m_bCentre, blocks, add);
        return blocks != CRefineSums::kAllBlocks;
    }
    if (blocks != CRefineSums::kAllBlocks &&
        CRefineSums::SampleMoments8(sums, o.data(), n, m_vRef8.data(), m_vOwn8.data(), m_bMask, blocks, add))
        return true;
    CRefineSums::RunMoments8(sums, o.data(), n, m_vRef8.data(), m_vOwn8.data(), m_bMask);
    return false;
}

void CRefineBatch::Run(int j0, int i, int jLast) {
    m_nRow = i;
    m_nFirst = j0;
    m_nCount = std::clamp(jLast - j0 + 1, 1, kMaxCandidates);
    COverlap o[kMaxCandidates];
    CRefineSums* ps[kMaxCandidates];
    for (int c = 0; c < m_nCount; c++) {
        o[c] = AlignKernels::Overlap(m_nWidth, m_nHeight, m_nRefWidth, m_nRefHeight, j0 + c, i);
        ps[c] = &m_aSums[c];
    }
    if (m_b48) CRefineSums::Run16(ps, o, m_nCount, m_vRef16.data(), m_vOwn16.data(), m_bCentre);
    else CRefineSums::Run8(ps, o, m_nCount, m_vRef8.data(), m_vOwn8.data(), m_bMask, m_bCentre);
}
