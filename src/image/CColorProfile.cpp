/*
 * Carries ICC colour profiles between image files as plain bytes. Reading picks the JPEG or TIFF
 * path by the kind of file, and a profile that is absent or inconsistent comes back empty instead
 * of as an error. A JPEG spreads the profile over numbered APP2 markers, which FromJpegMarkers
 * joins and WriteJpeg produces; a TIFF holds it whole in one tag.
 */
#include "image/CColorProfile.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "image/CImageReader.h"
#include "image/CJpegEncoder.h"
#include "image/CJpegErrorManager.h"
#include "image/CRegularFile.h"
#include "image/CTiffFile.h"

namespace {
constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr size_t kChunkHeader = sizeof kIccSignature + 2;   // signature, sequence number, count
// Sequence number and count are one byte each in the marker, which caps both at 255.
constexpr size_t kMaxChunks = 255;   // a larger profile is not written into a JPEG

// A JPEG header read with the APP2 markers kept. Library calls happen in
// ReadHeaderKeepingApp2 alone, whose frame holds nothing with a destructor
// (the error manager returns there by longjmp).
struct CMarkerReader {
    jpeg_decompress_struct m_info{};
    CJpegErrorManager m_error;
    FILE* m_pFile = nullptr;
    bool m_bCreated = false;

    ~CMarkerReader() {
        // Destroying the decompressor also frees the saved markers, so marker_list must not be
        // used after the reader is gone.
        if (m_bCreated) jpeg_destroy(reinterpret_cast<j_common_ptr>(&m_info));
        if (m_pFile) std::fclose(m_pFile);
    }
};

bool ReadHeaderKeepingApp2(CMarkerReader& r) {
    // Installed before the decompressor is created, since creation can already report an error.
    r.m_info.err = r.m_error.Install();
    // A libjpeg error in the calls below lands here a second time, now with a nonzero value.
    if (setjmp(r.m_error.m_jump)) return false;
    jpeg_create_decompress(&r.m_info);
    // Set right after creation, so that the destructor releases the decompressor even when a later
    // call jumps out.
    r.m_bCreated = true;
    jpeg_stdio_src(&r.m_info, r.m_pFile);
    // Must precede jpeg_read_header, which otherwise skips these markers; the limit of 0xffff
    // keeps them at full length.
    jpeg_save_markers(&r.m_info, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&r.m_info, TRUE);
    return true;
}

}  // namespace

CColorProfile CColorProfile::ReadFile(const std::string& path) {
    switch (ImageFileKind(path)) {
    case CImageReader::kJpeg: return ReadJpeg(path);
    case CImageReader::kTiff: return ReadTiff(path);
    }
    return {};
}

CColorProfile CColorProfile::ReadJpeg(const std::string& path) {
    CMarkerReader r;
    // A regular file only: a named pipe would block the open.
    if (CRegularFile::Open(path, &r.m_pFile) != CRegularFile::kOpened || !ReadHeaderKeepingApp2(r)) return {};
    return FromJpegMarkers(r.m_info.marker_list);
}

CColorProfile CColorProfile::FromJpegMarkers(const jpeg_marker_struct* pMarkers) {
    std::vector<const jpeg_marker_struct*> chunks;
    int count = 0;
    for (const jpeg_marker_struct* m = pMarkers; m; m = m->next) {
        // The length is tested first, so the comparison and the two bytes read below stay inside
        // the marker's data. Other uses of APP2 are passed over.
        if (m->marker != JPEG_APP0 + 2 || m->data_length < kChunkHeader ||
            std::memcmp(m->data, kIccSignature, sizeof kIccSignature) != 0)
            continue;
        const int seq = m->data[12], n = m->data[13];
        if (n == 0 || (count != 0 && n != count) || seq < 1 || seq > n) return {};
        // The first chunk fixes the count, and each chunk goes to the slot of its number: three
        // chunks arriving as 2, 3, 1 fill slots 1, 2 and 0, and are joined in the right order.
        if (count == 0) chunks.assign(size_t(n), nullptr), count = n;
        if (chunks[size_t(seq - 1)]) return {};   // the same chunk twice
        chunks[size_t(seq - 1)] = m;
    }
    std::vector<uint8_t> bytes;
    for (const jpeg_marker_struct* m : chunks) {
        if (!m) return {};   // a chunk is missing
        bytes.insert(bytes.end(), m->data + kChunkHeader, m->data + m->data_length);
    }
    return CColorProfile(std::move(bytes));
}

CColorProfile CColorProfile::ReadTiff(const std::string& path) {
    CTiffFile::CErrorScope quiet(true);   // a damaged file is the pixel reader's to report
    CTiffFile file;
    if (file.OpenRead(path) != CRegularFile::kOpened) return {};
    uint32_t size = 0;
    void* data = nullptr;
    if (!TIFFGetField(file.Handle(), TIFFTAG_ICCPROFILE, &size, &data) || !data || size == 0) return {};
    // The data belongs to the TIFF handle, so it is copied before `file` closes.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return CColorProfile(std::vector<uint8_t>(p, p + size));
}

bool CColorProfile::WriteJpeg(CJpegEncoder& encoder) const {
    // Having nothing to write counts as success; false is left for a failed marker write.
    if (m_bytes.empty() || m_bytes.size() > kChunkBytes * kMaxChunks) return true;
    // Rounds up, so one byte more than kChunkBytes already makes two chunks.
    const size_t count = (m_bytes.size() + kChunkBytes - 1) / kChunkBytes;
    // One buffer serves all chunks: the signature stays, while numbers and data are overwritten.
    // The last chunk may be shorter, and only its n bytes are passed on.
    std::vector<uint8_t> chunk(kChunkHeader + kChunkBytes);
    std::memcpy(chunk.data(), kIccSignature, sizeof kIccSignature);
    for (size_t k = 0; k < count; k++) {
        const size_t at = k * kChunkBytes, n = std::min(kChunkBytes, m_bytes.size() - at);
        chunk[12] = uint8_t(k + 1);
        chunk[13] = uint8_t(count);
        std::memcpy(chunk.data() + kChunkHeader, m_bytes.data() + at, n);
        if (!encoder.WriteMarker(JPEG_APP0 + 2, chunk.data(), unsigned(kChunkHeader + n))) return false;
    }
    return true;
}

void CColorProfile::WriteTiff(TIFF* tif) const {
    // An empty profile leaves the tag out altogether.
    if (!m_bytes.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(m_bytes.size()), m_bytes.data());
}
