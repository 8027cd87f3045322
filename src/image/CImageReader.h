#pragma once
#include <cstddef>
#include <string>

#include "image/CBmpFile.h"
#include "image/CJpegDecoder.h"
#include "image/CTiffFile.h"

class CImage;

// An image file opened for reading: the format is chosen by the extension,
// the file is open and its headers have been checked (a supported layout
// and a size that can be held in memory).
class CImageReader {
public:
    enum EKind { kNone = 0, kTiff = 1, kJpeg = 2, kBmp = 3 };

    int m_nKind = kNone;
    std::string m_strPath;
    CTiffFile m_tiff;      // kTiff
    CJpegDecoder m_jpeg;   // kJpeg: state, error manager, stdio stream
    CBmpFile m_bmp;        // kBmp: file and both headers

    // Size of the picture as stored in the file.
    int FileWidth() const;
    int FileHeight() const;
};

// Opens path as its extension says; null when the file cannot be opened or
// the extension is not an image format. A file that opens but is refused
// (unsupported BMP, a JPEG the library rejects, an absurd size) is reported
// to the user here; a file that does not open is not.
CImageReader* OpenImageReader(const std::string& path);
// Closes the file (TIFFClose; jpeg_destroy then fclose; fclose) and deletes.
void CloseImageReader(CImageReader* pReader);

// Opens the image's pixel file through the search for moved files and reads
// its size, resolution unit and resolutions (defaults -1, -1, 0, 1, 1) and
// the image's m_bFile16Bit (default false). Width and height come out as
// the image will have them, after its rotation. False only when no reader
// could be opened.
bool ReadHeader(CImage* pImage, int& width, int& height, int& resolutionUnit,
                float& xResolution, float& yResolution);

// Format by extension: the part after the last dot of the file name,
// case-insensitive, after removing one trailing "$" (temporary and swap files).
int ImageFileKind(const std::string& path);
// That extension, lower case, without the dot ("" when there is none).
std::string ImageFileExtension(const std::string& path);
// File name and extension: what follows the last '/' or '\' (projects made
// on Windows record paths such as D:\trips\alps_1.jpg).
std::string FileNameOf(const std::string& path);
// Drive and folder, with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);
// folder + name, with a separator between them when the folder lacks one.
std::string JoinPath(const std::string& folder, const std::string& name);

// Refuses sizes that cannot be an image in memory: width or height below 1,
// or a 48-bit store above the allocator's largest store or what memory can
// hold. Shows the message and returns false when refused.
bool CheckImageSize(const std::string& path, long long width, long long height);

// Start-up of the image file libraries: libtiff warnings silenced, libtiff
// errors shown to the user. Idempotent.
void InstallImageFileHandlers();

// Where each file pixel (fx, fy), top-based, goes in a bottom-up store of
// the rotated image, as a pixel index: Start + fy * RowStep + fx * PixelStep.
// Rotation 0: I(x, y) = F(x, y); 1 (90 clockwise): I(x, y) = F(y, Hf-1-x);
// 2: I(x, y) = F(Wf-1-x, Hf-1-y); 3 (90 counter-clockwise): I(x, y) = F(Wf-1-y, x).
struct CRowPlacement {
    ptrdiff_t m_nStart = 0, m_nPixelStep = 1, m_nRowStep = 0;

    static CRowPlacement For(int rotation, int fileWidth, int fileHeight);
    ptrdiff_t RowStart(int fy) const { return m_nStart + ptrdiff_t(fy) * m_nRowStep; }
};
