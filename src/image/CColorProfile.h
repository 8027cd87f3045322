#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

class CJpegEncoder;

// An ICC colour profile as the bytes an image file carries. It is never
// interpreted: pixels are not converted, the profile only travels with them
// from the photographs into the files made from them.
class CColorProfile {
public:
    CColorProfile() = default;
    explicit CColorProfile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool IsEmpty() const { return m_bytes.empty(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    bool operator==(const CColorProfile& other) const = default;

    // The profile of a JPEG (APP2 "ICC_PROFILE" chunks) or TIFF (ICC tag)
    // file, by extension; empty when it has none, or one that is damaged.
    static CColorProfile ReadFile(const std::string& path);
    static CColorProfile ReadJpeg(const std::string& path);
    static CColorProfile ReadTiff(const std::string& path);
    // Reassembles the chunks among markers saved by the JPEG library: every
    // chunk of one count present once, in any order; else empty.
    static CColorProfile FromJpegMarkers(const jpeg_marker_struct* pMarkers);

    // As APP2 markers, between the encoder's start and its first row; false
    // when the library failed (the encoder is then dead).
    bool WriteJpeg(CJpegEncoder& encoder) const;
    // As the TIFF tag, before the first row is written.
    void WriteTiff(TIFF* tif) const;

    // Bytes of profile in one APP2 marker, after the 14-byte chunk header.
    static constexpr size_t kChunkBytes = 65519;

private:
    std::vector<uint8_t> m_bytes;
};
