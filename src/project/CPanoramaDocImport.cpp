#include "project/CPanoramaDoc.h"

// Importing photographs. Provisional body.
void CPanoramaDoc::ImportImages() {}
