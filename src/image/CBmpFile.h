#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The 14-byte file header and the 40-byte information header of a Windows
// BMP, decoded field by field from little-endian bytes.
struct CBmpFileHeader {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0, bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

struct CBmpInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0, biHeight = 0;
    uint16_t biPlanes = 0, biBitCount = 0;
    uint32_t biCompression = 0, biSizeImage = 0;
    int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0, biClrImportant = 0;
};

// An open BMP file: uncompressed, 24 or 32 bits per pixel, rows bottom-up
// (positive height) or top-down (negative height).
class CBmpFile {
public:
    enum EOpen { kOpened, kCannotOpen, kUnsupported, kNotRegular };
    static constexpr size_t kHeaderBytes = 54;

    CBmpFile() = default;
    CBmpFile(const CBmpFile&) = delete;
    CBmpFile& operator=(const CBmpFile&) = delete;
    ~CBmpFile() { Close(); }

    // Opens the file (a regular file only) and checks its headers (nothing
    // is shown here).
    EOpen Open(const std::string& path);
    void Close();

    int Width() const { return m_infoHeader.biWidth; }
    // Height in rows, whatever the row order (0 when it cannot be represented).
    int Height() const;
    bool IsTopDown() const { return m_infoHeader.biHeight < 0; }
    int BytesPerPixel() const { return m_infoHeader.biBitCount / 8; }
    size_t RowBytes() const { return size_t(Width()) * BytesPerPixel(); }
    // Bytes of padding that follow each row (rows are 4-byte aligned).
    size_t RowPadding() const { return (4 - RowBytes() % 4) % 4; }

    // Bytes of pixel rows the headers declare, and those the file holds
    // after the pixel-data offset.
    uint64_t DeclaredPixelBytes() const { return uint64_t(RowBytes() + RowPadding()) * uint64_t(Height()); }
    uint64_t HeldPixelBytes() const { return m_nFileBytes > m_fileHeader.bfOffBits ? m_nFileBytes - m_fileHeader.bfOffBits : 0; }

    bool SeekPixels();
    // Reads one file row (RowBytes, then skips the padding); false when the
    // file ends before the row's pixels.
    bool ReadRow(uint8_t* row);

    // Headers of a 32-bit bottom-up file of w x h pixels.
    static void EncodeHeaders(uint8_t out[kHeaderBytes], int w, int h);
    static bool DecodeHeaders(const uint8_t in[kHeaderBytes], CBmpFileHeader& fh, CBmpInfoHeader& ih);

    FILE* m_pFile = nullptr;
    uint64_t m_nFileBytes = 0;
    CBmpFileHeader m_fileHeader;
    CBmpInfoHeader m_infoHeader;
};
