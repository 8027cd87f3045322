#include "stitch/CAlignableImage.h"

// Provisional: rendering of chain elements into the panorama (own columns,
// the seam band and the blended point samplers) comes with the seams.
void CAlignableImage::DrawInto(CPanoramaImage*, int, int, CSeam*, CSeam*) {}
void CAlignableImage::BlendInto(CPanoramaImage*, int, int, CSeam*) {}

void CAlignableImage::SampleBlended16(float, float, uint16_t out[3], int, int, CSeam*) {
    uint16_t bg = static_cast<uint16_t>(Background() | 1);
    out[0] = out[1] = out[2] = bg;
}

void CAlignableImage::SampleBlended8(float, float, uint8_t out[4], int, int, CSeam*) {
    uint8_t bg = static_cast<uint8_t>(Background() & 0xff);
    out[0] = out[1] = out[2] = bg;
    out[3] = 1;
}
