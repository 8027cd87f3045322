#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/CJpegErrorManager.h"
#include "image/CStdioBuffer.h"

// A JPEG file being decoded through libjpeg's stdio source. Every call that
// may fail inside the library returns false instead (the decoder is then
// dead: later calls fail at once and the state is destroyed on Close).
class CJpegDecoder {
public:
    enum EOpen { kOpened, kCannotOpen, kRejected, kNotRegular };

    CJpegDecoder() = default;
    CJpegDecoder(const CJpegDecoder&) = delete;
    CJpegDecoder& operator=(const CJpegDecoder&) = delete;
    ~CJpegDecoder() { Close(); }

    // Opens a regular file, create, stdio source, jpeg_read_header (an
    // image is required).
    EOpen Open(const std::string& path);
    // Requests RGB output (not raw data) and starts decompressing. With
    // bBgrx the pixels come as blue, green, red and an undefined fourth byte,
    // the order of the display store, so rows can be decoded in place.
    // CMYK and YCCK files (print workflows) are decoded as CMYK and turned
    // into RGB here, as other image tools do: each channel is the product of
    // its ink's and black's remaining light. Files with an Adobe marker store
    // the inks inverted (0 is full ink), as Adobe's programs write them.
    bool Start(bool bBgrx = false);
    // Reads the next scanline into row (output_width x 3 bytes, or 4 with bBgrx).
    bool ReadRow(uint8_t* row);
    bool Finish();
    // jpeg_destroy, then fclose.
    void Close();

    bool Failed() const { return m_error.m_bFailed; }
    std::string Error() const { return m_error.Error(); }
    std::string Warning() const { return m_error.Warning(); }
    // A warning that means lost picture data has been met.
    bool LostData() const { return m_error.m_szWarning[0] != 0; }

    jpeg_decompress_struct m_info{};
    CJpegErrorManager m_error;
    FILE* m_pFile = nullptr;
    uint64_t m_nFileBytes = 0;
    CStdioBuffer m_buffer;   // released after fclose
    bool m_bCreated = false;

private:
    void CmykToRgb(uint8_t* row) const;

    bool m_bCmyk = false, m_bInverted = false, m_bBgrx = false;
    std::vector<uint8_t> m_cmyk;   // one decoded CMYK row
};
