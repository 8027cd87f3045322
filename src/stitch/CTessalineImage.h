#pragma once
#include "stitch/CPanoramaImage.h"

// The panorama under its older name: read from older projects and written
// back under it; adds nothing.
class CTessalineImage : public CPanoramaImage {
    DECLARE_SERIAL(CTessalineImage)
};
