#pragma once
// Photographs with colour profiles and EXIF for the metadata tests: a tiny
// JPEG of our own with any APP1 block spliced in, tags written by exiftool,
// profiles made by lcms2 (through Pillow's ImageCms).
#include "FileFixtures.h"

#include "image/CJpegEncoder.h"

namespace files_test {

inline bool HaveExiftool() { return HaveTool("exiftool"); }
inline bool HaveImageCms() { return std::system("/usr/bin/python3 -c 'from PIL import ImageCms' >/dev/null 2>&1") == 0; }

// An ICC profile made by lcms2 ("sRGB" or "LAB"); empty when Pillow's ImageCms is missing.
inline std::vector<uint8_t> MakeIccProfile(const std::string& dir, const std::string& kind) {
    const std::string path = dir + "/" + kind + ".icc";
    if (!RunTool("/usr/bin/python3 -c \"from PIL import ImageCms; open('" + path +
                 "','wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('" + kind + "')).tobytes())\""))
        return {};
    return ReadBytes(path);
}

// A w x h JPEG written by the library alone (no markers but JFIF).
inline bool WritePlainJpeg(const std::string& path, int w = 8, int h = 6) {
    CJpegEncoder jpeg;
    if (!jpeg.Open(path) || !jpeg.Start(w, h, 0, 1, 1)) return false;
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) row[size_t(x) * 3 + c] = Pattern8(x, y, c);
        if (!jpeg.WriteRow(row.data())) return false;
    }
    return jpeg.Finish() && jpeg.Close();
}

// The JPEG at path with an APP1 "Exif\0\0" segment holding block put right after SOI.
inline void SpliceExif(const std::string& path, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> jpeg = ReadBytes(path);
    std::vector<uint8_t> seg = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), block.begin(), block.end());
    const size_t len = seg.size() - 2;
    seg[2] = uint8_t(len >> 8), seg[3] = uint8_t(len);
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    WriteBytes(path, jpeg);
}

// Runs exiftool over files (overwriting them); false when it failed.
inline bool Exiftool(const std::string& args, const std::string& files) {
    return RunTool("exiftool -q -q -m -overwrite_original -n " + args + " " + files);
}
// One tag as exiftool prints it (-n: numbers plain), "" when absent.
inline std::string ExiftoolTag(const std::string& path, const std::string& tag) {
    std::string out = Capture("exiftool -s3 -n -" + tag + " '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Little-endian TIFF-structured EXIF blocks, for damaged and hostile cases.
struct CExifBlock {
    std::vector<uint8_t> m_bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    void U16(uint32_t v) { m_bytes.push_back(uint8_t(v)), m_bytes.push_back(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(v & 0xffff), U16(v >> 16); }
    // One IFD entry: tag, type, count, value or offset.
    void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { U16(tag), U16(type), U32(count), U32(value); }
};

}  // namespace files_test
