/*
 * Adds no stored data of its own; archiving is entirely CImage's.
 */
#include "image/CTiffImage.h"

IMPLEMENT_SERIAL(CTiffImage, CImage, 1, false)

CTiffImage::~CTiffImage() = default;

void CTiffImage::Serialize(CArchive& ar) { CImage::Serialize(ar); }
