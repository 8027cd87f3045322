#pragma once
#include <string>

class CImage;

// Writing a result without leaving a half-made file: the image is written
// to a temporary name beside the target and renamed over it only when the
// write succeeded (and the run was not cancelled).
class COutputFile {
public:
    // The extension is one the engine writes (.tif, .tiff, .jpg, .jpeg, .bmp,
    // .dib, after removing one trailing "$"); otherwise a message naming the file.
    static bool CanWrite(const std::string& path);
    static bool Write(CImage* pImage, const std::string& path);
};
