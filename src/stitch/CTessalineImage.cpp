/*
 * Registers the class for serialization.
 */
#include "stitch/CTessalineImage.h"

// Older projects store this name, so renaming breaks loading.
IMPLEMENT_SERIAL(CTessalineImage, CPanoramaImage, 13, true)
