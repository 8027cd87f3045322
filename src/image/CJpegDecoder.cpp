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
    m_info.out_color_space = bBgrx ? JCS_EXT_BGRX : JCS_RGB;
    m_info.raw_data_out = FALSE;
    jpeg_start_decompress(&m_info);
    return m_info.output_components == (bBgrx ? 4 : 3);
}

bool CJpegDecoder::ReadRow(uint8_t* row) {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&m_info, rows, 1) == 1;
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
