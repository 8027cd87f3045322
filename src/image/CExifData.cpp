#include "image/CExifData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exiv2/exiv2.hpp>

#include "image/CImageReader.h"
#include "image/CRegularFile.h"

// Exiv2 reports through exceptions and a log on stderr; the log is muted
// (a damaged field is no news to the user) and every entry point catches.

namespace {
bool MuteLog() {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    return true;
}
const bool s_bMuted = MuteLog();

// Tags of the camera, lens, exposure, date and photographer fields, by the
// directory they live in.
constexpr uint16_t kImageTags[] = {
    0x010f, 0x0110,   // Make, Model
    0x0132,           // DateTime
    0x013b, 0x8298,   // Artist, Copyright
};
constexpr uint16_t kPhotoTags[] = {
    0x829a, 0x829d, 0x8822, 0x8827, 0x8830, 0x8832,   // exposure time, f-number, program, ISO
    0x9003, 0x9004, 0x9010, 0x9011, 0x9012,           // original and digitized dates, offsets
    0x9201, 0x9202, 0x9204, 0x9205, 0x9207, 0x9208, 0x9209, 0x920a,   // APEX values, metering, flash, focal length
    0x9290, 0x9291, 0x9292,                           // sub-second times
    0xa402, 0xa403, 0xa404, 0xa405, 0xa406,           // exposure mode, white balance, zoom, 35 mm focal length, scene
    0xa430, 0xa431, 0xa432, 0xa433, 0xa434, 0xa435,   // owner, body serial, lens specification, make, model, serial
};

template <size_t N>
bool Listed(const uint16_t (&tags)[N], uint16_t tag) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

bool IsCameraField(const Exiv2::Exifdatum& d) {
    const std::string group = d.groupName();
    if (group == "Image") return Listed(kImageTags, d.tag());
    if (group == "Photo") return Listed(kPhotoTags, d.tag());
    return false;
}

// Reads the EXIF an opened image holds. The library stops at the first
// thing it cannot make sense of, which may come after the EXIF (a colour
// profile it finds invalid): what it decoded by then is kept.
Exiv2::ExifData ReadFrom(Exiv2::Image::AutoPtr image) {
    if (!image.get()) return {};
    try {
        image->readMetadata();
    } catch (...) {
    }
    try {
        return image->exifData();
    } catch (...) {
        return {};
    }
}

// Fields into a TIFF being written. libtiff keeps each tag it knows in one
// form (type, count, storage size); a field is converted to that form value
// by value, and left out when a value does not fit it, so that the library
// never refuses the directory the field is in.

// Value i of a field as a number; false for a rational over zero or text.
bool NumberAt(const Exiv2::Exifdatum& d, long i, double& v) {
    const Exiv2::TypeId type = d.typeId();
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        const Exiv2::Rational r = d.toRational(i);
        if (r.second == 0) return false;
        // The library hands unsigned parts over in signed form.
        v = type == Exiv2::unsignedRational ? double(uint32_t(r.first)) / double(uint32_t(r.second))
                                            : double(r.first) / double(r.second);
    } else if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
        v = double(d.toFloat(i));
    } else {
        v = double(d.toLong(i));
    }
    return d.value().ok() && std::isfinite(v);
}

template <class T>
void Append(std::vector<uint8_t>& out, T v) {
    const size_t at = out.size();
    out.resize(at + sizeof v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

// One value in libtiff's storage for a tag of type t kept in `bytes` bytes;
// false when the type cannot hold it (or is none a carried field has).
bool AppendAs(TIFFDataType t, int bytes, double v, std::vector<uint8_t>& out) {
    auto integer = [&](auto zero, double lo, double hi) {
        v = std::round(v);
        if (bytes != int(sizeof zero) || v < lo || v > hi) return false;
        Append(out, decltype(zero)(v));
        return true;
    };
    switch (t) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED: return integer(uint8_t(), 0, 255);
    case TIFF_SBYTE: return integer(int8_t(), -128, 127);
    case TIFF_SHORT: return integer(uint16_t(), 0, 65535);
    case TIFF_SSHORT: return integer(int16_t(), -32768, 32767);
    case TIFF_LONG: return integer(uint32_t(), 0, 4294967295.0);
    case TIFF_SLONG: return integer(int32_t(), -2147483648.0, 2147483647.0);
    case TIFF_RATIONAL:
        if (v < 0) return false;
        [[fallthrough]];
    case TIFF_SRATIONAL:
    case TIFF_FLOAT:
    case TIFF_DOUBLE:
        if (bytes == 8) Append(out, v);
        else if (bytes == 4 && std::fabs(v) <= 3.4e38) Append(out, float(v));
        else return false;
        return true;
    default: return false;
    }
}

// The field's values in libtiff's storage for fip: the bytes of one-byte
// values as they stand, others converted.
bool TiffValues(const Exiv2::Exifdatum& d, const TIFFField* fip, std::vector<uint8_t>& out, size_t& count) {
    const TIFFDataType t = TIFFFieldDataType(fip);
    const int bytes = TIFFFieldSetGetSize(fip);
    const bool byteType = t == TIFF_BYTE || t == TIFF_UNDEFINED || t == TIFF_SBYTE;
    if (byteType && bytes == 1 && Exiv2::TypeInfo::typeSize(d.typeId()) == 1) {
        out.resize(size_t(d.size()));
        if (!out.empty()) d.copy(out.data(), Exiv2::littleEndian);
        count = out.size();
        return count > 0;
    }
    count = size_t(d.count());
    for (long i = 0; i < long(count); i++) {
        double v = 0;
        if (!NumberAt(d, i, v) || !AppendAs(t, bytes, v, out)) return false;
    }
    return count > 0;
}

// A tag whose one value is passed as it stands rather than through a pointer.
bool SetTiffScalar(TIFF* tif, uint32_t tag, TIFFDataType t, const std::vector<uint8_t>& v) {
    auto first = [&](auto zero) {
        std::memcpy(&zero, v.data(), sizeof zero);
        return zero;
    };
    switch (t) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED: return TIFFSetField(tif, tag, int(first(uint8_t()))) == 1;
    case TIFF_SBYTE: return TIFFSetField(tif, tag, int(first(int8_t()))) == 1;
    case TIFF_SHORT: return TIFFSetField(tif, tag, int(first(uint16_t()))) == 1;
    case TIFF_SSHORT: return TIFFSetField(tif, tag, int(first(int16_t()))) == 1;
    case TIFF_LONG: return TIFFSetField(tif, tag, first(uint32_t())) == 1;
    case TIFF_SLONG: return TIFFSetField(tif, tag, first(int32_t())) == 1;
    default: return TIFFSetField(tif, tag, v.size() == 8 ? first(double()) : double(first(float()))) == 1;
    }
}

// One field on the directory being written; false when it was left out.
bool SetTiffField(TIFF* tif, const Exiv2::Exifdatum& d) {
    try {
        const uint32_t tag = d.tag();
        const TIFFField* fip = TIFFFindField(tif, tag, TIFF_ANY);
        if (!fip || d.count() <= 0) return false;
        const TIFFDataType t = TIFFFieldDataType(fip);
        const bool passCount = TIFFFieldPassCount(fip) != 0;
        const int writeCount = TIFFFieldWriteCount(fip);
        if (t == TIFF_ASCII)
            return !passCount && d.typeId() == Exiv2::asciiString && TIFFSetField(tif, tag, d.toString().c_str()) == 1;
        std::vector<uint8_t> values;
        size_t count = 0;
        if (!TiffValues(d, fip, values, count)) return false;
        if (passCount) {
            const size_t most = TIFFFieldSetGetCountSize(fip) == 2 ? 0xffff : 0x7fffffff;
            if (count > most) return false;
            return (writeCount == TIFF_VARIABLE2 ? TIFFSetField(tif, tag, uint32_t(count), values.data())
                                                 : TIFFSetField(tif, tag, int(count), values.data())) == 1;
        }
        // Without a count the library takes as many values as the tag has.
        if (writeCount <= 0 || count != size_t(writeCount)) return false;
        if (count > 1) return TIFFSetField(tif, tag, values.data()) == 1;
        return SetTiffScalar(tif, tag, t, values);
    } catch (...) {
        return false;
    }
}

// The fields of one group on the directory being written; how many were set.
int SetTiffFields(TIFF* tif, const Exiv2::ExifData& data, const char* group) {
    int set = 0;
    for (const Exiv2::Exifdatum& d : data)
        if (d.groupName() == group && SetTiffField(tif, d)) set++;
    return set;
}

// A group's fields as a directory of their own, begun by create: false when
// none was written, else its offset. `left` becomes true once the picture's
// directory has been left for it.
bool WriteTiffDirectory(TIFF* tif, const Exiv2::ExifData& data, const char* group, int (*create)(TIFF*),
                        uint64_t& offset, bool& left) {
    const bool any = std::any_of(data.begin(), data.end(),
                                 [&](const Exiv2::Exifdatum& d) { return d.groupName() == group; });
    if (!any) return false;
    // Making a directory does not free the values of the custom one
    // written before it.
    if (left) TIFFFreeDirectory(tif);
    create(tif);
    left = true;
    return SetTiffFields(tif, data, group) > 0 && TIFFWriteCustomDirectory(tif, &offset) == 1;
}
}  // namespace

CExifData::CExifData() : m_pData(std::make_unique<Exiv2::ExifData>()) {}
CExifData::~CExifData() = default;
CExifData::CExifData(const Exiv2::ExifData& data) : m_pData(std::make_unique<Exiv2::ExifData>(data)) {}
CExifData::CExifData(const CExifData& other) : m_pData(std::make_unique<Exiv2::ExifData>(*other.m_pData)) {}
CExifData& CExifData::operator=(const CExifData& other) {
    if (this != &other) *m_pData = *other.m_pData;
    return *this;
}

CExifData CExifData::ReadFile(const std::string& path) {
    const int kind = ImageFileKind(path);
    if (kind != CImageReader::kJpeg && kind != CImageReader::kTiff) return {};
    if (!CRegularFile::IsRegular(path)) return {};   // a named pipe would block the library's open
    try {
        // Always the file itself: a name is never taken for an address to fetch.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
        return CExifData(ReadFrom(Exiv2::ImageFactory::open(io)));
    } catch (...) {
        return {};
    }
}

CExifData CExifData::ReadImageBytes(const uint8_t* data, size_t size) {
    try {
        return CExifData(ReadFrom(Exiv2::ImageFactory::open(data, long(size))));
    } catch (...) {
        return {};
    }
}

CExifData CExifData::ReadExifBlock(const uint8_t* data, size_t size) {
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, data, uint32_t(size));
        return CExifData(exif);
    } catch (...) {
        return {};
    }
}

bool CExifData::IsEmpty() const { return m_pData->empty(); }
size_t CExifData::Count() const { return size_t(m_pData->count()); }

bool CExifData::Number(const char* key, double& value) const {
    try {
        auto it = m_pData->findKey(Exiv2::ExifKey(key));
        if (it == m_pData->end() || it->count() == 0) return false;
        const Exiv2::TypeId type = it->typeId();
        if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
            const Exiv2::Rational r = it->toRational(0);
            if (r.second == 0) return false;
            value = double(r.first) / double(r.second);
        } else {
            value = double(it->toFloat(0));
        }
        return std::isfinite(value) && it->value().ok();
    } catch (...) {
        return false;
    }
}

bool CExifData::Has(const char* key) const {
    try {
        return m_pData->findKey(Exiv2::ExifKey(key)) != m_pData->end();
    } catch (...) {
        return false;
    }
}

std::string CExifData::Text(const char* key) const {
    try {
        auto it = m_pData->findKey(Exiv2::ExifKey(key));
        return it == m_pData->end() ? std::string() : it->toString();
    } catch (...) {
        return {};
    }
}

template <class Keep>
CExifData CExifData::Filtered(Keep keep) const {
    CExifData out;
    try {
        for (const Exiv2::Exifdatum& d : *m_pData)
            if (keep(d)) out.m_pData->add(d);
    } catch (...) {
        return {};
    }
    return out;
}

CExifData CExifData::CameraFields() const { return Filtered(IsCameraField); }

CExifData CExifData::GpsFields() const {
    return Filtered([](const Exiv2::Exifdatum& d) { return d.groupName() == "GPSInfo"; });
}

bool CExifData::SameFields(const CExifData& other) const {
    try {
        if (m_pData->count() != other.m_pData->count()) return false;
        for (const Exiv2::Exifdatum& d : *m_pData) {
            auto it = other.m_pData->findKey(Exiv2::ExifKey(d.key()));
            if (it == other.m_pData->end() || it->typeId() != d.typeId() || it->toString() != d.toString())
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void CExifData::Merge(const CExifData& other) {
    try {
        for (const Exiv2::Exifdatum& d : *other.m_pData) {
            auto it = m_pData->findKey(Exiv2::ExifKey(d.key()));
            if (it != m_pData->end()) m_pData->erase(it);
            m_pData->add(d);
        }
    } catch (...) {
    }
}

void CExifData::SetText(const char* key, const std::string& value) {
    try {
        (*m_pData)[key] = value;
    } catch (...) {
    }
}

std::vector<uint8_t> CExifData::EncodeBlock() const {
    if (m_pData->empty()) return {};
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, *m_pData);
        return std::vector<uint8_t>(blob.begin(), blob.end());
    } catch (...) {
        return {};
    }
}

void CExifData::WriteTiff(TIFF* tif) const {
    uint64_t exifOffset = 0, gpsOffset = 0;
    bool left = false;
    const bool exif = WriteTiffDirectory(tif, *m_pData, "Photo", TIFFCreateEXIFDirectory, exifOffset, left);
    const bool gps = WriteTiffDirectory(tif, *m_pData, "GPSInfo", TIFFCreateGPSDirectory, gpsOffset, left);
    if (left) {
        // The picture's own, empty.
        TIFFFreeDirectory(tif);
        TIFFCreateDirectory(tif);
    }
    SetTiffFields(tif, *m_pData, "Image");
    if (exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    if (gps) TIFFSetField(tif, TIFFTAG_GPSIFD, gpsOffset);
}
