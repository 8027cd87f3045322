#pragma once

class CPanoramaImage;

// Draws a laid-out chain into its canvas on the thread pool with the pixels
// of drawing it in order: each element's pixels are loaded by a task (ahead
// of the drawing while their bytes fit a budget), its seam band is blended by one task once the
// element before it is drawn, and its own columns are drawn by bands of
// canvas rows, one task per band, once its band is blended. Every row thus
// sees the elements in chain order, and each row of a step is written by one
// task. An element is swapped out once the next one has blended against it.
//
// Blend alone blends every seam band again over a drawn canvas, the bands in
// chain order (each after the one before it), the loading ahead as above.
class CChainDraw {
public:
    // False when there is no pool to draw on (one thread): the caller draws in order.
    static bool Draw(CPanoramaImage& panorama);
    static bool Blend(CPanoramaImage& panorama);

    static constexpr int kMinRows = 32;   // rows per band at least

private:
    static bool Run(CPanoramaImage& panorama, bool bDraw);
};
