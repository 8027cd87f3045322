/*
 * Reads uncompressed BMP files row by row and builds the headers for writing them. Open validates
 * the headers and leaves the file open, SeekPixels moves to the pixel data, and each ReadRow then
 * takes the next row in file order. Size and padding of a row follow from the decoded headers, so
 * reading needs a successful Open.
 */
#include "image/CBmpFile.h"

#include <cstring>

#include "image/CRegularFile.h"

namespace {
// Assembling values from single bytes keeps the result independent of the machine's byte order and
// of alignment.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
// Put16 stores just the low 16 bits of its argument, so the unmasked v is fine for the lower half.
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }
constexpr uint16_t kMagic = 0x4D42;   // "BM"
}  // namespace

// Both structures are filled in even when the answer is false.
bool CBmpFile::DecodeHeaders(const uint8_t in[kHeaderBytes], CBmpFileHeader& fh, CBmpInfoHeader& ih) {
    fh.bfType = Get16(in);
    fh.bfSize = Get32(in + 2);
    fh.bfReserved1 = Get16(in + 6);
    fh.bfReserved2 = Get16(in + 8);
    fh.bfOffBits = Get32(in + 10);
    const uint8_t* p = in + 14;
    ih.biSize = Get32(p);
    ih.biWidth = int32_t(Get32(p + 4));
    ih.biHeight = int32_t(Get32(p + 8));
    ih.biPlanes = Get16(p + 12);
    ih.biBitCount = Get16(p + 14);
    ih.biCompression = Get32(p + 16);
    ih.biSizeImage = Get32(p + 20);
    ih.biXPelsPerMeter = int32_t(Get32(p + 24));
    ih.biYPelsPerMeter = int32_t(Get32(p + 28));
    ih.biClrUsed = Get32(p + 32);
    ih.biClrImportant = Get32(p + 36);
    return fh.bfType == kMagic && ih.biSize == 40 && (ih.biBitCount == 24 || ih.biBitCount == 32) &&
           ih.biCompression == 0;
}

CBmpFile::EOpen CBmpFile::Open(const std::string& path) {
    // Lets one object open several files in turn without leaking the previous handle.
    Close();
    switch (CRegularFile::Open(path, &m_pFile, &m_nFileBytes)) {
    case CRegularFile::kCannotOpen: return kCannotOpen;
    case CRegularFile::kNotRegular: return kNotRegular;
    case CRegularFile::kOpened: break;
    }
    uint8_t bytes[kHeaderBytes];
    std::memset(bytes, 0, sizeof bytes);
    // The file header first: a file too short for it, or not "BM", is refused
    // before the information header is looked at.
    if (std::fread(bytes, 1, 14, m_pFile) != 14 || Get16(bytes) != kMagic ||
        std::fread(bytes + 14, 1, 40, m_pFile) != 40 ||
        !DecodeHeaders(bytes, m_fileHeader, m_infoHeader)) {
        Close();
        return kUnsupported;
    }
    return kOpened;
}

void CBmpFile::Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

int CBmpFile::Height() const {
    int32_t h = m_infoHeader.biHeight;
    // Negating INT32_MIN overflows an int.
    if (h == INT32_MIN) return 0;
    return h < 0 ? -h : h;
}

bool CBmpFile::SeekPixels() {
    return m_pFile && std::fseek(m_pFile, long(m_fileHeader.bfOffBits), SEEK_SET) == 0;
}

bool CBmpFile::ReadRow(uint8_t* row) {
    size_t n = RowBytes();
    if (std::fread(row, 1, n, m_pFile) != n) return false;
    // Missing padding after the last row is harmless: only the pixels count.
    uint8_t pad[4];
    // A 24-bit row 5 pixels wide has 15 bytes and 1 of padding; the padding is never more than 3,
    // so the buffer suffices.
    if (size_t p = RowPadding()) (void)!std::fread(pad, 1, p, m_pFile);
    return true;
}

void CBmpFile::EncodeHeaders(uint8_t out[kHeaderBytes], int w, int h) {
    std::memset(out, 0, kHeaderBytes);
    Put16(out, kMagic);
    // Four bytes per pixel need no row padding: 100 x 50 pixels give 20000 + 54 = 20054 bytes.
    Put32(out + 2, uint32_t(uint64_t(w) * uint64_t(h) * 4 + kHeaderBytes));
    Put32(out + 10, kHeaderBytes);
    uint8_t* p = out + 14;
    Put32(p, 40);
    Put32(p + 4, uint32_t(w));
    Put32(p + 8, uint32_t(h));
    Put16(p + 12, 1);
    Put16(p + 14, 32);
    // Compression, image size, resolutions and colour counts stay 0.
}
