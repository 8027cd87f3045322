/*
 * Swaps in a per-thread row range and restores the outer one on destruction, so lifetimes must
 * nest.
 */
#include "stitch/CRowBand.h"

namespace {
thread_local int t_nFirst = INT_MIN;
thread_local int t_nEnd = INT_MAX;
}  // namespace

CRowBand::CRowBand(int first, int end) : m_nOuterFirst(t_nFirst), m_nOuterEnd(t_nEnd) {
    // Replaces the outer band rather than intersecting with it.
    t_nFirst = first;
    t_nEnd = end;
}

CRowBand::~CRowBand() {
    t_nFirst = m_nOuterFirst;
    t_nEnd = m_nOuterEnd;
}

bool CRowBand::Holds(int row) { return row >= t_nFirst && row < t_nEnd; }
