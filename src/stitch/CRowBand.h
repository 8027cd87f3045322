#pragma once
#include <climits>

// The canvas rows a drawing on this thread may write: all of them unless a
// band is in force (a task drawing one band of an element sets it for the
// time it draws). Rows outside are left for the tasks of the other bands.
class CRowBand {
public:
    CRowBand(int first, int end);   // rows first .. end - 1
    ~CRowBand();
    CRowBand(const CRowBand&) = delete;
    CRowBand& operator=(const CRowBand&) = delete;

    static bool Holds(int row);

private:
    int m_nOuterFirst, m_nOuterEnd;
};
