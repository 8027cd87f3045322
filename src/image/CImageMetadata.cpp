/*
 * Works out what metadata a saved file of an image carries, from the photographs the image is
 * computed from. ForFile drives this: Photographs walks the sources and gives an ordered list, and
 * OfPhotograph supplies each one's profile and EXIF, reading the pixel file once and then keeping
 * the result on the image. WriteJpegMarkers puts the assembled values into a JPEG.
 */
#include "image/CImageMetadata.h"

#include <algorithm>
#include <memory>

#include "image/CImage.h"
#include "image/CImageReader.h"
#include "image/CJpegEncoder.h"

CImageMetadata CImageMetadata::ReadFile(const std::string& path) {
    CImageMetadata m;
    m.m_profile = CColorProfile::ReadFile(path);
    m.m_exif = CExifData::ReadFile(path);
    return m;
}

bool CImageMetadata::IsPhotograph(const CImage* pImage) {
    if (!pImage || pImage->m_bHasRecipe || pImage->GetName() != "imported") return false;
    std::vector<const CImage*> sources;
    pImage->GetSourceImages(sources);
    return sources.empty();
}

const CImageMetadata& CImageMetadata::OfPhotograph(const CImage* pImage) {
    static const CImageMetadata s_none;
    if (!IsPhotograph(pImage)) return s_none;
    if (!pImage->m_pPhotoMetadata) {
        // Nothing is stored on the image here, so a later call can still read the file once the
        // path is set.
        if (pImage->m_strPixelFile.empty()) return s_none;   // no file (yet): asked again later
        pImage->m_pPhotoMetadata = std::make_shared<const CImageMetadata>(ReadFile(pImage->m_strPixelFile));
    }
    return *pImage->m_pPhotoMetadata;
}

std::vector<const CImage*> CImageMetadata::Photographs(const CImage* pImage) {
    std::vector<const CImage*> out, pending{pImage}, seen;
    // Depth first, sources in order: the leftmost photograph comes first.
    while (!pending.empty()) {
        const CImage* p = pending.back();
        pending.pop_back();
        // Skips null, so a null pImage gives an empty list, and skips images already visited, so a
        // shared source is listed once and a cycle ends.
        if (!p || std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
        seen.push_back(p);
        if (IsPhotograph(p)) {
            out.push_back(p);
            continue;
        }
        std::vector<const CImage*> sources;
        p->GetSourceImages(sources);
        // Pushed in reverse because the stack is popped from its end: sources A, B go in as B, A
        // and A comes out first.
        pending.insert(pending.end(), sources.rbegin(), sources.rend());
    }
    return out;
}

CImageMetadata CImageMetadata::ForFile(const CImage* pImage) {
    CImageMetadata m;
    const std::vector<const CImage*> photographs = Photographs(pImage);
    if (photographs.empty()) return m;
    const CImageMetadata& first = OfPhotograph(photographs.front());
    m.m_profile = first.m_profile;
    m.m_exif = first.m_exif.CameraFields();
    const CExifData gps = first.m_exif.GpsFields();
    // With a single photograph the range is empty and all_of is true, so its GPS fields are kept.
    const bool agree = std::all_of(photographs.begin() + 1, photographs.end(), [&](const CImage* p) {
        return OfPhotograph(p).m_exif.GpsFields().SameFields(gps);
    });
    if (agree) m.m_exif.Merge(gps);
    m.m_exif.SetText("Exif.Image.Software", Software());
    return m;
}

bool CImageMetadata::WriteJpegMarkers(CJpegEncoder& encoder) const {
    static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    static constexpr size_t kSegmentBytes = 65533;   // a marker's length field counts itself
    std::vector<uint8_t> app1 = m_exif.EncodeBlock();
    // The 6 header bytes count too, so the EXIF block may have at most 65527 bytes. A larger one
    // is no failure: the profile is still written.
    if (!app1.empty() && app1.size() + sizeof kExifHeader <= kSegmentBytes) {
        app1.insert(app1.begin(), std::begin(kExifHeader), std::end(kExifHeader));
        if (!encoder.WriteMarker(JPEG_APP0 + 1, app1.data(), unsigned(app1.size()))) return false;
    }
    return m_profile.WriteJpeg(encoder);
}

bool CImageMetadata::IsCarriedBy(const std::string& path) {
    auto endsWith = [&](const char* tail) {
        const std::string t(tail);
        // The length test comes first because the subtraction is unsigned and would wrap for a
        // path shorter than the tail.
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    return !endsWith("$.tiff$") && !endsWith("$.bmp$");
}

std::string CImageMetadata::Software() { return std::string("Vistaloom ") + VISTALOOM_VERSION; }
