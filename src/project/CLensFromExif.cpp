/*
 * Turns the EXIF of a project's first photograph into a focal length and a film size. A 35 mm
 * equivalent is taken as it stands; otherwise the sensor is worked out from pixel counts and
 * focal-plane resolution, rounded to whole millimetres, and the focal length scaled to match. The
 * result reaches the document only while its lens is still a new project's, and the user is then
 * told.
 */
#include "project/CLensFromExif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image/CExifData.h"
#include "image/CImage.h"
#include "image/CImageMetadata.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"

namespace {
constexpr double kMinMm = 1, kMaxMm = 1000;   // the range the focal length and film dialogs accept

bool InRange(double mm) { return mm >= kMinMm && mm <= kMaxMm; }

// Millimetres per unit of FocalPlaneResolutionUnit (inch when absent); 0 for none or unknown.
double MmPerUnit(const CExifData& exif) {
    double unit = 2;
    // A missing tag leaves the preset 2, inch. A tag that is there but cannot be read gives 0,
    // which makes the sensor size 0 and so the lens unknown.
    if (exif.Has("Exif.Photo.FocalPlaneResolutionUnit") && !exif.Number("Exif.Photo.FocalPlaneResolutionUnit", unit))
        return 0;
    if (unit == 2) return 25.4;
    if (unit == 3) return 10;
    if (unit == 4) return 1;
    if (unit == 5) return 0.001;
    return 0;
}

// "24", "4.18": at most two decimals, no trailing zeros.
std::string Millimetres(double mm) {
    char text[32];
    // Two decimals are always printed, so stripping zeros stops at the point at the latest: 24.00
    // becomes "24." and then "24", while 100 keeps its own zeros.
    std::snprintf(text, sizeof text, "%.2f", mm);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

CLensFromExif CLensFromExif::FromExif(const CExifData& exif, int width, int height) {
    CLensFromExif lens;
    double mm = 0;
    if (exif.Number("Exif.Photo.FocalLengthIn35mmFilm", mm) && InRange(mm)) {
        lens.m_dFocalLength = mm;
        lens.m_nFilmLong = 36, lens.m_nFilmShort = 24;
        lens.m_b35mmEquivalent = true;
        return lens;
    }
    double xres = 0, yres = 0, pw = 0, ph = 0;
    if (!exif.Number("Exif.Photo.FocalLength", mm) || !exif.Number("Exif.Photo.FocalPlaneXResolution", xres) ||
        !(xres > 0))
        return {};
    if (!exif.Number("Exif.Photo.FocalPlaneYResolution", yres) || !(yres > 0)) yres = xres;
    // The size the focal-plane resolution was given for: the camera's own,
    // when the file still says it, else the picture's.
    if (!exif.Number("Exif.Photo.PixelXDimension", pw) || !exif.Number("Exif.Photo.PixelYDimension", ph) ||
        !(pw >= 1) || !(ph >= 1))
        pw = width, ph = height;
    const double unit = MmPerUnit(exif);
    // For example 4700 x 3120 pixels at 200 per mm give 23.5 x 15.6 mm. The film becomes 24 x 16,
    // and a 50 mm lens 50 * 24 / 23.5 = 51.06 mm.
    const double sensorW = pw / xres * unit, sensorH = ph / yres * unit;
    const double sensorLong = std::max(sensorW, sensorH), sensorShort = std::min(sensorW, sensorH);
    // An unknown unit ends here with a size of 0, and a resolution so small that the division
    // overflows is refused as infinite.
    if (!(sensorShort > 0) || !std::isfinite(sensorLong)) return {};
    // The short side is raised to 1 so that a sensor 0.4 mm high does not get a film of 0; a long
    // side that rounds to 0 is refused below.
    const double filmLong = std::round(sensorLong), filmShort = std::max(1.0, std::round(sensorShort));
    const double focal = mm * filmLong / sensorLong;
    if (!InRange(filmLong) || !InRange(focal)) return {};
    lens.m_dFocalLength = std::round(focal * 100) / 100;   // as the message shows it
    lens.m_nFilmLong = int(filmLong), lens.m_nFilmShort = int(filmShort);
    return lens;
}

std::string CLensFromExif::Message() const {
    return "Focal length " + Millimetres(m_dFocalLength) + " mm, film " + std::to_string(m_nFilmLong) + " x " +
           std::to_string(m_nFilmShort) + " mm, from the photographs' EXIF.";
}

bool CLensFromExif::ApplyAtFirstImport(CPanoramaDoc* pDoc, const CImage* pFirst) {
    const CPanoramaDoc defaults;
    // Compared with a freshly built document, so the test follows the defaults in the class. One
    // differing value is enough to leave the lens alone.
    if (pDoc->m_bLensSetByUser || pDoc->m_dFocalLength != defaults.m_dFocalLength ||
        pDoc->m_nFilmHeight != defaults.m_nFilmHeight || pDoc->m_nFilmWidth != defaults.m_nFilmWidth)
        return false;
    // FromExif wants the size as the file stores it, so rotations 1 and 3 swap width and height
    // back.
    const bool turned = pFirst->m_nRotation == 1 || pFirst->m_nRotation == 3;
    const CLensFromExif lens = FromExif(CImageMetadata::OfPhotograph(pFirst).m_exif,
                                        turned ? pFirst->m_nHeight : pFirst->m_nWidth,
                                        turned ? pFirst->m_nWidth : pFirst->m_nHeight);
    if (!lens.IsKnown()) return false;
    pDoc->m_dFocalLength = lens.m_dFocalLength;
    // The film's longer side in the box that shows it for a new project.
    pDoc->m_nFilmHeight = lens.m_nFilmLong;
    pDoc->m_nFilmWidth = lens.m_nFilmShort;
    pDoc->m_bLensFromExif = true;
    CHost::Get()->ShowInformation(lens.Message());
    return true;
}
