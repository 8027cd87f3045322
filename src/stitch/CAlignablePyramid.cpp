#include <cstddef>

#include "platform/CAllocator.h"
#include "project/CPanoramaDoc.h"
#include "stitch/CAlignableFullFilterImage.h"

// The levels are the ones SearchOffset halves on its way down (it keeps
// existing halves), so a search over copies made here finds the same offsets.
void CAlignableFullFilterImage::BuildPyramid(int m) {
    if (m_ppPyramid && m_nPyramidSize == m) return;
    FreePyramid();
    if (!HasRows(this)) return;
    m_ppPyramid = NewPyramid();
    m_ppPyramid[0] = MakeBaseCopy(m);
    m_nPyramidSize = m;
    const int f = Settings().m_nLowResSize;
    for (int level = 0, a = m; level < kMaxLevels && f < a && a >= 4; level++, a /= 2) {
        const int a2 = a / 2;
        m_ppPyramid[level + 1] = static_cast<uint16_t*>(CAllocator::Allocate(size_t(a2) * a2 * 6));
        Decimate(m_ppPyramid[level], true, a, a, m_ppPyramid[level + 1]);
    }
}
