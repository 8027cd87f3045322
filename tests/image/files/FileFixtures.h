#pragma once
// Shared set-up of the image file tests: a scratch folder, the scripted
// host, fixture files made by other programs (ImageMagick, Pillow, libtiff's
// tools) from known pixel patterns, and access to stored pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/CImage.h"
#include "image/CImageReader.h"
#include "project/CPanoramaDoc.h"
#include "support/CScriptedHost.h"

namespace files_test {

namespace fs = std::filesystem;

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
inline std::string ConvertTool() { return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }
inline bool HaveConvert() { return HaveTool(ConvertTool()); }
inline bool HavePillow() {
    return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}
inline bool RunTool(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
inline std::string Capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Distinct, unsymmetric 8-bit pattern (red, green, blue of pixel x, y).
inline uint8_t Pattern8(int x, int y, int c) {
    switch (c) {
    case 0: return uint8_t(x * 40 + y * 7 + 3);
    case 1: return uint8_t(x * 3 + y * 50 + 17);
    default: return uint8_t(x * x * 9 + y * y * 31 + 101);
    }
}
// 16-bit pattern with bit 0 set on some samples (they must survive reading).
inline uint16_t Pattern16(int x, int y, int c) {
    return uint16_t((Pattern8(x, y, c) << 8) | ((x * 37 + y * 11 + c * 5) & 0xff));
}

// A picture as the file holds it: top-down rows, red, green, blue.
struct CPicture {
    int w = 0, h = 0;
    std::vector<uint16_t> rgb;   // 8-bit pictures use the low byte range 0..255
    uint16_t At(int x, int y, int c) const { return rgb[(size_t(y) * w + x) * 3 + c]; }
};

inline CPicture MakePattern(int w, int h, bool wide) {
    CPicture p{w, h, {}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) p.rgb.push_back(wide ? Pattern16(x, y, c) : Pattern8(x, y, c));
    return p;
}

// Raw interleaved bytes of a picture (16-bit samples big-endian, as ImageMagick reads them).
inline std::vector<uint8_t> RawBytes(const CPicture& p, bool wide) {
    std::vector<uint8_t> out;
    for (uint16_t v : p.rgb) {
        if (wide) out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

// The picture decoded by Pillow (a reference for lossy files).
inline CPicture DecodeWithPillow(const std::string& path) {
    std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('RGB');"
                      " sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); sys.stdout.buffer.write(im.tobytes())\" '" +
                      path + "'";
    std::string out = Capture(cmd);
    CPicture p;
    const size_t eol = out.find('\n');
    if (eol == std::string::npos || std::sscanf(out.c_str(), "%d %d", &p.w, &p.h) < 2) return CPicture{};
    for (size_t i = eol + 1; i < out.size(); i++) p.rgb.push_back(uint8_t(out[i]));
    if (p.rgb.size() != size_t(p.w) * p.h * 3) return CPicture{};
    return p;
}

// File position (fx, fy) of image pixel (x, y) under a rotation.
inline void FilePosition(int rotation, int x, int y, int wf, int hf, int& fx, int& fy) {
    switch (rotation) {
    case 0: fx = x, fy = y; break;
    case 1: fx = y, fy = hf - 1 - x; break;
    case 2: fx = wf - 1 - x, fy = hf - 1 - y; break;
    default: fx = wf - 1 - y, fy = x; break;
    }
}

// Stored pixel (x, y), top-based: blue, green, red (and the flag byte).
inline const uint8_t* DisplayPixel(const CImage& img, int x, int y) {
    return img.m_pDisplay + ((size_t(img.m_nHeight) - 1 - y) * img.m_nWidth + x) * 4;
}
inline const uint16_t* StorePixel(const CImage& img, int x, int y) {
    return img.m_pPixels->m_pData + ((size_t(img.m_nHeight) - 1 - y) * img.m_nWidth + x) * 3;
}

// Reads path into img the way the pixel step of Update does, with a rotation.
inline bool ReadInto(CImage& img, const std::string& path, int rotation = 0) {
    img.m_strPixelFile = path;
    img.m_nRotation = rotation;
    CImageReader* r = OpenImageReader(path);
    if (!r) return false;
    bool ok = false;
    switch (r->m_nKind) {
    case CImageReader::kBmp: ok = img.ReadBMP(*r); break;
    case CImageReader::kJpeg: ok = img.ReadJPEG(*r); break;
    case CImageReader::kTiff: ok = img.ReadTIFF(*r); break;
    }
    CloseImageReader(r);
    return ok;
}

// A BMP made by hand: headers as given, then rows of pixel bytes (each row
// bytes, padded to 4), for header and damage cases.
struct CBmpSpec {
    int width = 3, height = 2, bits = 24;
    uint32_t compression = 0, infoSize = 40;
    const char* magic = "BM";
    int rowsPresent = -1;         // rows of pixel data written (-1 all)
    uint32_t offBits = 54;
};
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
// Pixel byte k of file row r: distinct per row and position.
inline uint8_t BmpByte(int row, int k) { return uint8_t(row * 50 + k * 7 + 1); }
inline std::vector<uint8_t> MakeBmp(const CBmpSpec& s) {
    std::vector<uint8_t> b(s.offBits > 54 ? s.offBits : 54, 0);
    b[0] = uint8_t(s.magic[0]), b[1] = uint8_t(s.magic[1]);
    Put32(b, 10, s.offBits);
    Put32(b, 14, s.infoSize);
    Put32(b, 18, uint32_t(s.width));
    Put32(b, 22, uint32_t(s.height));
    b[26] = 1;
    b[28] = uint8_t(s.bits);
    Put32(b, 30, s.compression);
    const int rows = s.height < 0 ? -s.height : s.height;
    const long long rowBytes = (long long)s.width * s.bits / 8, padded = (rowBytes + 3) / 4 * 4;
    const int present = s.rowsPresent < 0 ? rows : s.rowsPresent;
    b.resize(s.offBits);
    for (int r = 0; r < present; r++)
        for (long long k = 0; k < padded; k++) b.push_back(k < rowBytes ? BmpByte(r, int(k)) : 0);
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

// A little-endian RGB TIFF made by hand, uncompressed, in strips of
// rowsPerStrip rows (0: one strip); the strips' data is cut after
// bytesPresent bytes (-1: all there). Sample k of the pixel data is BmpByte(0, k).
struct CTiffSpec {
    uint32_t width = 3, height = 2;
    int bits = 8;
    uint32_t rowsPerStrip = 0;
    long long bytesPresent = -1;
};
inline std::vector<uint8_t> MakeTiff(const CTiffSpec& s) {
    const uint32_t rps = s.rowsPerStrip ? s.rowsPerStrip : s.height;
    const uint64_t rowBytes = uint64_t(s.width) * 3 * uint64_t(s.bits / 8);
    const uint32_t strips = (s.height + rps - 1) / rps;
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xffff), put16(v >> 16); };
    const int entries = 11;
    const uint32_t ifdEnd = 8 + 2 + entries * 12 + 4;
    const uint32_t bpsAt = ifdEnd, offsetsAt = bpsAt + 6, countsAt = offsetsAt + 4 * strips;
    const uint32_t dataAt = countsAt + 4 * strips;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag), put16(type), put32(count);
        if (type == 3 && count == 1) put16(value), put16(0);
        else put32(value);
    };
    put16(entries);
    entry(256, 4, 1, s.width);
    entry(257, 4, 1, s.height);
    entry(258, 3, 3, bpsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, strips, strips == 1 ? dataAt : offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rps);
    entry(279, 4, strips, strips == 1 ? uint32_t(rowBytes * rps) : countsAt);
    entry(284, 3, 1, 1);
    entry(296, 3, 1, 1);
    put32(0);
    for (int k = 0; k < 3; k++) put16(uint32_t(s.bits));
    for (uint32_t k = 0; k < strips; k++) put32(uint32_t(dataAt + k * rowBytes * rps));
    for (uint32_t k = 0; k < strips; k++) put32(uint32_t(rowBytes * std::min(rps, s.height - k * rps)));
    const uint64_t total = rowBytes * s.height;
    const uint64_t present = s.bytesPresent < 0 ? total : std::min<uint64_t>(total, uint64_t(s.bytesPresent));
    for (uint64_t k = 0; k < present; k++) b.push_back(BmpByte(0, int(k)));
    return b;
}

// Scratch folder and scripted host for one test.
class CFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallImageFileHandlers();
        CHost::Set(&m_host);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::path(VISTALOOM_BINARY_DIR) / "files_test" /
                (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        CHost::Set(nullptr);
        // scripts/fuzz-*.sh keep the files the tests made as seeds.
        if (const char* seeds = std::getenv("VISTALOOM_FUZZ_SEEDS")) KeepAsSeeds(seeds);
        fs::remove_all(m_dir);
    }
    void KeepAsSeeds(const fs::path& seeds) const {
        std::error_code ec;
        const std::string prefix = m_dir.filename().string() + ".";
        for (const auto& e : fs::directory_iterator(m_dir, ec))
            if (e.is_regular_file()) fs::copy_file(e.path(), seeds / (prefix + e.path().filename().string()),
                                                   fs::copy_options::overwrite_existing, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Writes the pattern as a raw file and has ImageMagick turn it into out
    // with the given options; false when the tool failed.
    bool ConvertPattern(const CPicture& p, bool wide, const std::string& options, const std::string& out,
                        const std::string& format = "") {
        std::string raw = Path(wide ? "pattern16.rgb" : "pattern8.rgb");
        WriteBytes(raw, RawBytes(p, wide));
        std::string size = std::to_string(p.w) + "x" + std::to_string(p.h);
        return RunTool(ConvertTool() + " -size " + size + " -depth " + (wide ? "16 -endian MSB" : "8") + " rgb:'" + raw +
                   "' " + options + " " + format + "'" + out + "'");
    }

    CScriptedHost m_host;
    fs::path m_dir;
};

}  // namespace files_test
