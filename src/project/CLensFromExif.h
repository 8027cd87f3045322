#pragma once
#include <string>

class CExifData;
class CImage;
class CPanoramaDoc;

// The lens a photograph's EXIF gives, as the project's focal length and
// film: the 35 mm equivalent focal length on a 36 x 24 film when the file
// has it; otherwise the focal length on the sensor worked out from the
// focal-plane resolution and the picture's size in pixels.
class CLensFromExif {
public:
    double m_dFocalLength = 0;        // mm
    int m_nFilmLong = 0, m_nFilmShort = 0;   // mm
    bool m_b35mmEquivalent = false;

    bool IsKnown() const { return m_nFilmLong > 0; }

    // Unknown when the EXIF has neither form or gives values out of range
    // (1..1000 mm). width x height: the picture as the file stores it. The
    // film is whole millimetres: a sensor of 23.5 mm becomes a 24 mm film
    // and the focal length is scaled with it, so that its ratio to the
    // film, all the stitch uses, is the sensor's.
    static CLensFromExif FromExif(const CExifData& exif, int width, int height);

    // "Focal length 24 mm, film 36 x 24 mm, from the photographs' EXIF."
    std::string Message() const;

    // At the first import into a project whose focal length and film are
    // still a new project's (and not named by the user): takes them from
    // the photograph and tells the user. True when it did.
    static bool ApplyAtFirstImport(CPanoramaDoc* pDoc, const CImage* pFirst);
};
