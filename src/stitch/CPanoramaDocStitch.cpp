#include "project/CPanoramaDoc.h"

// The project's stitch and focal-length estimate. Provisional bodies.
CPanoramaImage* CPanoramaDoc::Stitch(const CImageList&) { return nullptr; }
double CPanoramaDoc::ComputeFocalLength(double, CImage*) { return 0; }
