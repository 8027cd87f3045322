#pragma once

class CAlignableImage;
class CPanoramaImage;
class CSeam;

// Draws a chain element into the canvas by bands of canvas rows, one task
// per band on the thread pool (each row is written by one task, as it would
// be in order), or in order on this thread with one thread. The element's
// pixels are obtained here first, so the tasks only read them.
class CBandDraw {
public:
    static void DrawInto(CAlignableImage* pElement, CPanoramaImage* pPanorama, int x, int y, CSeam* pLeft,
                         CSeam* pRight);

    // Rows per band at least (fewer make tasks of too little work).
    static constexpr int kMinRows = 32;
};
