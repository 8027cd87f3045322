#pragma once
// The policy around the blend kernels (BlendKernels.h): which rows of which
// images, the band of a pair, bringing the images up to date, progress,
// timing and cancel. The plain and the grid blends of a pair share it.
#include <cstdint>

#include "platform/CPixelRows.h"

class CAlignableImage;
class CImage;
class CPanoramaImage;
class CSeam;

namespace BlendPolicy {

// Band of the pair in overlap columns [t, o): the seam cut to the overlap.
void BandOf(CAlignableImage& img, int a, const CSeam* pSeam, int& t, int& o);
// Brings element, reference and (when it has a pixel file) the panorama up
// to date; false without a reference.
bool PrepareBlend(CAlignableImage& img, CPanoramaImage* pPanorama);
// Rendering stops between rows on cancel only.
bool CancelRequested();
// Every 100 rows of a loop over rows: steps the progress and polls for a
// cancel; true when the loop stops at row k.
bool StopAtRow(int k, int rows);

// The background pixel of a point sampler outside every picture.
void BackgroundPixel16(const CImage& img, uint16_t out[3]);
void BackgroundPixel8(const CImage& img, uint8_t out[4]);

// A blend of a pair into the panorama, as both blends see it: the overlap
// (n x e), the band [t, o) in overlap columns, the element's offset (dx, dy)
// and where the overlap starts in the element (ex, ey) and the reference
// (rx, ry), with the rows of all three images.
struct CBlendBand {
    int n = 0, e = 0, t = 0, o = 0;
    int dx = 0, dy = 0, ex = 0, ey = 0, rx = 0, ry = 0;
    bool b48 = false;
    CPixelRows self, ref, pano;
    // Whether there is anything to blend.
    bool HasRows() const { return o > t && n > 0 && e > 0; }
};

// Prepares the images, opens the progress and the timer of the blend, and
// describes its band (48-bit rows when b48); false (nothing opened) without a reference or a
// panorama. EndBlend closes what it opened.
bool BeginBlend(CAlignableImage& img, CPanoramaImage* pPanorama, int a, const CSeam* pSeam, bool b48,
                CBlendBand& band);
void EndBlend();

}  // namespace BlendPolicy
