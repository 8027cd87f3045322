#include "image/CImage.h"

// Drawing on a device and thumbnails. Provisional bodies.
void CImage::Draw(CDC*, int) {}
void CImage::DrawScaled(CDC*, float, float, float, int) {}
CImage* CImage::GetThumbnail(int, int, int) { return nullptr; }
int CImage::ThumbnailHeight(int, int, int) { return 0; }
int CImage::ThumbnailWidth(int, int, int) { return 0; }
void CImage::SetZoom(float) {}
