/*
 * Writes the fields of the chain's element classes to a CFieldWriter, each class calling its base
 * first so that inherited fields precede its own.
 */
#include "platform/CFieldWriter.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CAlignableFullFilterImage.h"
#include "stitch/CAlignableImage.h"

// The records of the chain's elements, by member name.
void CAlignableImage::Describe(CFieldWriter& w) const {
    CImage::Describe(w);
    w.Int("m_nOffsetX", m_nOffsetX);
    w.Int("m_nOffsetY", m_nOffsetY);
    w.Bool("m_bAutoExposure", m_bAutoExposure);
    w.Bool("m_bCenterWeighted", m_bCenterWeighted);
    w.Double("m_fFocalLength", m_fFocalLength);
    w.Double("m_fReferenceGain", m_fReferenceGain);
    w.Double("m_fGain", m_fGain);
    w.Int("m_nMaxDimension", m_nMaxDimension);
    w.Object("m_pReference", m_pReference);
    w.Double("m_fGainRatio", m_fGainRatio);
}

void CAlignableFullFilterImage::Describe(CFieldWriter& w) const {
    CAlignableImage::Describe(w);
    w.Int("m_nGridColumns", m_nGridColumns);
    w.Int("m_nGridRows", m_nGridRows);
    w.Int("m_nGridSpacing", m_nGridSpacing);
    // The grid is flattened row by row into (dx, dy) pairs, so node (r, c) becomes entry r *
    // m_nGridColumns + c: with 5 columns, node (2, 3) is entry 13. Without a grid the loop ends at
    // once and an empty list is written.
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < m_nGridRows && m_ppGrid; r++)
        for (int c = 0; c < m_nGridColumns; c++) rows.push_back({m_ppGrid[r][c].dx, m_ppGrid[r][c].dy});
    w.Rows("m_ppGrid", rows);
}

void CAlignableFlatSourceImage::Describe(CFieldWriter& w) const {
    CAlignableFullFilterImage::Describe(w);
    w.Double("m_fWarpedFocalLength", m_fWarpedFocalLength);
}
