#pragma once
#include <string>
#include <vector>

#include "image/CColorProfile.h"
#include "image/CExifData.h"

class CImage;

// What an image file says beyond its pixels: its colour profile and its
// EXIF. A photograph's is read from its file on first use and kept with the
// image for the session; an image computed from photographs carries theirs
// into every file it is saved as.
class CImageMetadata {
public:
    CColorProfile m_profile;
    CExifData m_exif;

    // Read from a JPEG or TIFF file; empty for other files.
    static CImageMetadata ReadFile(const std::string& path);

    // A photograph (an imported image, which has no source and no recipe).
    static bool IsPhotograph(const CImage* pImage);
    // The photograph's own metadata (read from its pixel file the first time
    // it is asked for); empty for an image that is not a photograph.
    static const CImageMetadata& OfPhotograph(const CImage* pImage);
    // The photographs an image is computed from, in order, each once; the
    // image itself when it is one.
    static std::vector<const CImage*> Photographs(const CImage* pImage);

    // What a file of the image carries: the first photograph's profile and
    // camera fields, the GPS fields when every photograph has the same, and
    // the software tag. Nothing for an image made from no photograph.
    static CImageMetadata ForFile(const CImage* pImage);
    // The same for a file about to be written at path: nothing for files
    // that never carry metadata.
    static CImageMetadata ForFile(const CImage* pImage, const std::string& path) {
        return IsCarriedBy(path) ? ForFile(pImage) : CImageMetadata();
    }
    // False for files that never carry metadata: swap files, which live
    // only as long as the session.
    static bool IsCarriedBy(const std::string& path);

    // Into a JPEG being written, between the encoder's start and its first
    // row: the EXIF (APP1, left out when too large for one segment) and the
    // profile (APP2). False when the library failed.
    bool WriteJpegMarkers(CJpegEncoder& encoder) const;
    // Into a TIFF just opened for writing, before any other tag: the EXIF
    // (its own directories first, see CExifData::WriteTiff) and the profile.
    void WriteTiffTags(TIFF* tif) const {
        m_exif.WriteTiff(tif);
        m_profile.WriteTiff(tif);
    }

    // The software tag's text.
    static std::string Software();
};
