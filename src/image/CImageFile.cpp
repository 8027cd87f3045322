#include "image/CImage.h"

// Reading and writing image files. Provisional bodies.
bool CImage::AttachFile(const char*) { return false; }
bool CImage::WriteFile(const char*) { return false; }
bool CImage::ReadBMP(CImageReader&) { return false; }
bool CImage::ReadJPEG(CImageReader&) { return false; }
bool CImage::ReadTIFF(CImageReader&) { return false; }
bool CImage::WriteBMP(const char*) { return false; }
bool CImage::WriteJPEG(const char*) { return false; }
bool CImage::WriteTIFF(const char*) { return false; }
