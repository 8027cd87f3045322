#include "image/CExifData.h"

#include <algorithm>
#include <cmath>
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

bool CExifData::WriteInto(const std::string& path) const {
    if (m_pData->empty()) return true;
    try {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        for (const Exiv2::Exifdatum& d : *m_pData) {
            auto it = exif.findKey(Exiv2::ExifKey(d.key()));
            if (it != exif.end()) exif.erase(it);
            exif.add(d);
        }
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}
