// libFuzzer target over what is read from photographs besides their pixels:
// EXIF blocks (through Exiv2), JPEG and TIFF files with EXIF and colour
// profiles, and the lens worked out from the fields. Any bytes must read as
// some fields or none, without a crash, a leak, an undefined operation or a
// stall; what was read must encode and decode again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/CColorProfile.h"
#include "image/CExifData.h"
#include "image/CImageMetadata.h"
#include "project/CLensFromExif.h"
#include "support/CScriptedHost.h"

namespace {
// A minimal baseline JPEG (8 x 8, grey) to splice segments into.
const std::vector<uint8_t>& TinyJpeg() {
    static const std::vector<uint8_t> s_jpeg = [] {
        std::vector<uint8_t> bytes;
        const std::string path = "/tmp/fuzz-exif-tiny-" + std::to_string(getpid()) + ".jpg";
        std::string cmd = "convert -size 8x8 xc:gray '" + path + "' 2>/dev/null";
        if (std::system(cmd.c_str()) == 0)
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                int c;
                while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
                std::fclose(f);
            }
        std::remove(path.c_str());
        return bytes;
    }();
    return s_jpeg;
}

void Exercise(const CExifData& exif) {
    const CLensFromExif lens = CLensFromExif::FromExif(exif, 4000, 3000);
    if (lens.IsKnown() && (lens.m_dFocalLength < 1 || lens.m_dFocalLength > 1000 || lens.m_nFilmLong > 1000))
        std::abort();
    const CExifData camera = exif.CameraFields(), gps = exif.GpsFields();
    (void)gps.SameFields(exif.GpsFields());
    const std::vector<uint8_t> block = camera.EncodeBlock();
    if (!block.empty()) (void)CExifData::ReadExifBlock(block.data(), block.size()).Count();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CScriptedHost host;   // a damaged TIFF's library errors are recorded, not shown
    CHost::Set(&host);
    const uint8_t mode = data[0] % 4;
    data++, size--;
    static const std::string base = "/tmp/fuzz-exif-" + std::to_string(getpid());
    switch (mode) {
    case 0:   // an EXIF block as a JPEG's APP1 holds it
        Exercise(CExifData::ReadExifBlock(data, size));
        break;
    case 1:   // any image file in memory, as Exiv2 recognises it
        Exercise(CExifData::ReadImageBytes(data, size));
        break;
    case 2: {   // the block spliced into a JPEG as APP1, read from the file with its profile
        std::vector<uint8_t> jpeg = TinyJpeg();
        if (jpeg.size() < 2 || size > 65533 - 8) break;
        std::vector<uint8_t> seg = {0xff, 0xe1, uint8_t((size + 8) >> 8), uint8_t(size + 8), 'E', 'x', 'i', 'f', 0, 0};
        seg.insert(seg.end(), data, data + size);
        jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
        const std::string path = base + ".jpg";
        if (WriteFile(path, jpeg)) Exercise(CImageMetadata::ReadFile(path).m_exif);
        break;
    }
    default: {   // the bytes as a file of their own, JPEG or TIFF by the next byte
        if (size < 1) break;
        const std::string path = base + (data[0] & 1 ? ".tif" : ".jpg");
        if (WriteFile(path, std::vector<uint8_t>(data + 1, data + size))) {
            const CImageMetadata m = CImageMetadata::ReadFile(path);
            if (m.m_profile.Bytes().size() > size) std::abort();   // a profile comes from the file's own bytes
            Exercise(m.m_exif);
        }
        break;
    }
    }
    CHost::Set(nullptr);
    return 0;
}
