#include "image/CJpegDecoder.h"

#include "image/CRegularFile.h"

// Each library call is guarded by its own setjmp in a frame that holds no
// object with a destructor, so a longjmp from the library unwinds nothing.

CJpegDecoder::EOpen CJpegDecoder::Open(const std::string& path) {
    Close();
    switch (CRegularFile::Open(path, &m_pFile, &m_nFileBytes)) {
    case CRegularFile::kCannotOpen: return kCannotOpen;
    case CRegularFile::kNotRegular: return kNotRegular;
    case CRegularFile::kOpened: break;
    }
    m_buffer.Attach(m_pFile);
    m_info.err = m_error.Install();
    if (setjmp(m_error.m_jump)) return kRejected;
    jpeg_create_decompress(&m_info);
    m_bCreated = true;
    jpeg_stdio_src(&m_info, m_pFile);
    jpeg_read_header(&m_info, TRUE);
    return kOpened;
}

bool CJpegDecoder::Start(bool bBgrx) {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    m_bCmyk = m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
    m_bInverted = m_info.saw_Adobe_marker;
    m_bBgrx = bBgrx;
    m_info.out_color_space = m_bCmyk ? JCS_CMYK : bBgrx ? JCS_EXT_BGRX : JCS_RGB;
    m_info.raw_data_out = FALSE;
    jpeg_start_decompress(&m_info);
    if (m_bCmyk) {
        if (m_info.output_components != 4) return false;
        m_cmyk.resize(size_t(m_info.output_width) * 4);
        return true;
    }
    return m_info.output_components == (bBgrx ? 4 : 3);
}

void CJpegDecoder::CmykToRgb(uint8_t* row) const {
    const uint8_t* s = m_cmyk.data();
    const int step = m_bBgrx ? 4 : 3;
    for (JDIMENSION x = 0; x < m_info.output_width; x++, s += 4, row += step) {
        // Light left by each ink: the stored value when inverted, else its complement.
        const unsigned k = m_bInverted ? s[3] : 255u - s[3];
        unsigned rgb[3];
        for (int c = 0; c < 3; c++) rgb[c] = ((m_bInverted ? s[c] : 255u - s[c]) * k + 127) / 255;
        row[0] = uint8_t(rgb[m_bBgrx ? 2 : 0]);
        row[1] = uint8_t(rgb[1]);
        row[2] = uint8_t(rgb[m_bBgrx ? 0 : 2]);
    }
}

bool CJpegDecoder::ReadRow(uint8_t* row) {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    JSAMPROW rows[1] = {m_bCmyk ? m_cmyk.data() : row};
    if (jpeg_read_scanlines(&m_info, rows, 1) != 1) return false;
    if (m_bCmyk) CmykToRgb(row);
    return true;
}

bool CJpegDecoder::Finish() {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    jpeg_finish_decompress(&m_info);
    return true;
}

void CJpegDecoder::Close() {
    // jpeg_destroy releases everything whatever state the decoder was left
    // in (also after an error or a read stopped early).
    if (m_bCreated) jpeg_destroy(reinterpret_cast<j_common_ptr>(&m_info));
    m_bCreated = false;
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_buffer.Release();
}
