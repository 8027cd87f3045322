#include "image/CImage.h"

// The image record of the project file and generated file names. Provisional bodies.
void CImage::Serialize(CArchive&) {}
std::string CImage::MakeFileName(const std::string&, const std::string&) { return ""; }
