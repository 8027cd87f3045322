/*
 * Turns image sizes and depths into byte counts, 6 bytes a pixel for the 48-bit store and 4 for
 * the display, with empty sizes counting nothing.
 */
#include "stitch/CElementBytes.h"

#include "stitch/CAlignableImage.h"

namespace {
size_t Pixels(long long w, long long h) { return w > 0 && h > 0 ? size_t(w) * size_t(h) : 0; }
}  // namespace

size_t CElementBytes::Resident(CAlignableImage* e, bool b48, int m) {
    size_t bytes = Pixels(e->GetOutputWidth(), e->GetOutputHeight()) * (b48 ? 6 : 4);
    // Levels of a quarter each: a third more than the base.
    if (m > 0) bytes += Pixels(m, m) * 6 * 4 / 3;
    return bytes;
}

size_t CElementBytes::Working(const CAlignableImage* e) {
    size_t bytes = 0;
    // An image with a pixel file ends the walk, as does a source already in memory.
    for (const CImage* p = e; p->m_bDirty && p->m_strPixelFile.empty() && p->m_pSource;) {
        p = p->m_pSource;
        if (!p->m_bDirty) break;
        bytes += Pixels(p->m_nWidth, p->m_nHeight) * (p->Uses48BitStore() ? 6 : 4);
    }
    return bytes;
}
