/*
 * Keeps a running byte total and item count, which Admit raises and Free and Leave lower without
 * going below zero.
 */
#include "platform/CByteBudget.h"

#include <algorithm>

CByteBudget::CByteBudget(size_t budget, int minimum, int maximum)
    : m_nBudget(budget), m_nMinimum(std::max(minimum, 1)), m_nMaximum(std::max(maximum, m_nMinimum)) {}

bool CByteBudget::Admit(size_t bytes, bool bAlone) {
    // Testing bytes against the budget first keeps the unsigned subtraction from wrapping.
    const bool fits = m_nCount < m_nMaximum && bytes <= m_nBudget && m_nBytes <= m_nBudget - bytes;
    if (!bAlone && m_nCount >= m_nMinimum && !fits) return false;
    m_nBytes += bytes;
    m_nCount++;
    return true;
}

void CByteBudget::Free(size_t bytes) { m_nBytes -= std::min(bytes, m_nBytes); }

void CByteBudget::Leave(size_t bytes) {
    Free(bytes);
    if (m_nCount > 0) m_nCount--;
}
