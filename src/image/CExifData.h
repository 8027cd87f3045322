#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

namespace Exiv2 { class ExifData; }

// A photograph's EXIF fields, read through Exiv2, which also encodes them
// for a JPEG; a TIFF takes them through libtiff while it is written. Every
// call keeps the library's exceptions inside: damaged or hostile EXIF reads
// as no EXIF (or as the part the library could make sense of), and a field a
// file cannot take is left out of it.
class CExifData {
public:
    CExifData();
    ~CExifData();
    CExifData(const CExifData& other);
    CExifData& operator=(const CExifData& other);

    // The EXIF of a JPEG or TIFF file (by extension); empty for others.
    static CExifData ReadFile(const std::string& path);
    // The EXIF of an image file held in memory (any format Exiv2 knows).
    static CExifData ReadImageBytes(const uint8_t* data, size_t size);
    // EXIF in its own TIFF-structured form (what a JPEG's APP1 holds after "Exif\0\0").
    static CExifData ReadExifBlock(const uint8_t* data, size_t size);

    bool IsEmpty() const;
    size_t Count() const;

    // A field as a number ("Exif.Photo.FocalLength"); false when absent,
    // not numeric, or not finite (a rational with a zero denominator).
    bool Number(const char* key, double& value) const;
    bool Has(const char* key) const;
    std::string Text(const char* key) const;   // "" when absent

    // What a picture made from the photograph may say of it: the camera, the
    // lens, the exposure, the dates and the photographer; never the fields
    // that describe the photograph's own pixels (size, orientation,
    // thumbnail, focal-plane resolution) or its position.
    CExifData CameraFields() const;
    // The GPS fields alone.
    CExifData GpsFields() const;
    // The same fields with the same values.
    bool SameFields(const CExifData& other) const;
    // Adds (or replaces) other's fields.
    void Merge(const CExifData& other);
    void SetText(const char* key, const std::string& value);

    // The fields as an EXIF block (TIFF-structured, little-endian): what a
    // JPEG's APP1 holds after "Exif\0\0". Empty when there are none or
    // the library could not encode them.
    std::vector<uint8_t> EncodeBlock() const;
    // Into a TIFF file just opened for writing, before any tag of its
    // picture is set: the EXIF and GPS fields go into directories of their
    // own, written at once, then the picture's directory is begun with the
    // camera and software fields and the links to those directories; the
    // caller goes on to fill it. Nothing of the file is ever read back or
    // copied. A field libtiff does not know, or whose values its form of the
    // tag cannot hold, is left out.
    void WriteTiff(TIFF* tif) const;

private:
    explicit CExifData(const Exiv2::ExifData& data);
    template <class Keep>
    CExifData Filtered(Keep keep) const;

    std::unique_ptr<Exiv2::ExifData> m_pData;
};
