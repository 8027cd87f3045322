#pragma once
#include <cstdint>
#include <string>

#include "image/CJpegErrorManager.h"
#include "image/CStdioBuffer.h"

// A JPEG file being written through libjpeg's stdio destination: baseline,
// the library's default quality. Calls return false when the library fails.
class CJpegEncoder {
public:
    CJpegEncoder() = default;
    CJpegEncoder(const CJpegEncoder&) = delete;
    CJpegEncoder& operator=(const CJpegEncoder&) = delete;
    ~CJpegEncoder() { Close(); }

    // fopen (path, "wb"), create, stdio destination.
    bool Open(const std::string& path);
    // Sets size, RGB input, defaults and the density, then starts (all tables).
    // With bBgrx rows are given as blue, green, red and an ignored fourth
    // byte (the display store's order); the file is the same.
    bool Start(int width, int height, int densityUnit, uint16_t xDensity, uint16_t yDensity,
               bool bBgrx = false);
    // One marker segment (APPn data without its length), between Start and the first row.
    bool WriteMarker(int marker, const uint8_t* data, unsigned size);
    bool WriteRow(const uint8_t* rgb);
    bool Finish();
    // jpeg_destroy, then fclose; false when the file could not be closed cleanly.
    bool Close();

    bool Failed() const { return m_error.m_bFailed; }

    jpeg_compress_struct m_info{};
    CJpegErrorManager m_error;
    FILE* m_pFile = nullptr;
    CStdioBuffer m_buffer;   // released after fclose
    bool m_bCreated = false;
};
