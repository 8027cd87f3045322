#pragma once
#include <string>
#include <vector>

#include "platform/CHost.h"

class CImage;
class CImageReader;

// Finds an image's pixel file again when it is not where it was recorded:
// the project folder, the recorded path, the folder where the user last
// found a missing file, and finally (for images that cannot be recomputed)
// the user, through "Open Alternate File". Every read of a pixel file goes
// through OpenPixelFile.
class CPixelFileSearch {
public:
    // The reader on the file found (m_strPixelFile then names it), or null;
    // null also clears m_strPixelFile. May show messages and a file dialog.
    static CImageReader* Open(CImage* pImage);

    // The import file dialog of a project (also used to locate a missing file).
    static CFileDialogRequest ImportDialog();

    static constexpr const char* kImportFilter =
        "All supported formats|*.tiff;*.tif;*.jpg;*.bmp;*.dib|TIFF (*.tiff;*.tif)|*.tiff;*.tif|"
        "JPEG (*.jpg)|*.jpg|Windows BMP (*.bmp;*.dib)|*.bmp;*.dib|All files (*.*)|*.*||";
};

// The search, as used by CImage::Update and ReadHeader.
inline CImageReader* OpenPixelFile(CImage* pImage) { return CPixelFileSearch::Open(pImage); }
