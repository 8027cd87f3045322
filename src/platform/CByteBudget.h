#pragma once
#include <cstddef>

// Admits items (photographs in flight, say) by the bytes they hold: an item
// may start while the bytes in flight and its own stay within the budget and
// fewer than the maximum are in flight. Fewer than the minimum in flight
// always admit one more, however large: the work needs that many at once to
// go on (a pair needs both of its photographs), so an item larger than the
// whole budget still runs, only alone. Used on one thread.
class CByteBudget {
public:
    CByteBudget(size_t budget, int minimum, int maximum);

    // Whether an item of `bytes` may start now; counted in when it may.
    // bAlone: nothing else runs that could ever free bytes, so it must.
    bool Admit(size_t bytes, bool bAlone = false);
    // An item in flight has freed part of its bytes (its working copies).
    void Free(size_t bytes);
    // An item leaves with the bytes it still held.
    void Leave(size_t bytes);

    size_t Bytes() const { return m_nBytes; }
    int Count() const { return m_nCount; }

private:
    size_t m_nBudget;
    int m_nMinimum, m_nMaximum;
    size_t m_nBytes = 0;
    int m_nCount = 0;
};
