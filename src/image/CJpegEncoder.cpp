/*
 * Writes one JPEG file through libjpeg, a row at a time. The calls go Open, Start, optional
 * markers, one WriteRow per image line, Finish, Close. After a library error the failed flag stays
 * set, so later steps return false without entering the library until Open installs the error
 * manager again.
 */
#include "image/CJpegEncoder.h"

// Library calls are guarded as in the decoder: one setjmp per call, in a
// frame without objects that have destructors.

bool CJpegEncoder::Open(const std::string& path) {
    Close();
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile) return false;
    m_buffer.Attach(m_pFile);
    m_info.err = m_error.Install();
    if (setjmp(m_error.m_jump)) return false;
    jpeg_create_compress(&m_info);
    // Set only once creation has returned, so Close never destroys a state that an error left half
    // made.
    m_bCreated = true;
    jpeg_stdio_dest(&m_info, m_pFile);
    return true;
}

bool CJpegEncoder::Start(int width, int height, int densityUnit, uint16_t xDensity, uint16_t yDensity,
                         bool bBgrx) {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    m_info.image_width = JDIMENSION(width);
    m_info.image_height = JDIMENSION(height);
    m_info.input_components = bBgrx ? 4 : 3;
    m_info.in_color_space = bBgrx ? JCS_EXT_BGRX : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; they also reset the density, so
    // the caller's values must follow.
    jpeg_set_defaults(&m_info);
    m_info.density_unit = UINT8(densityUnit);
    m_info.X_density = xDensity;
    m_info.Y_density = yDensity;
    jpeg_start_compress(&m_info, TRUE);
    return true;
}

bool CJpegEncoder::WriteMarker(int marker, const uint8_t* data, unsigned size) {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    jpeg_write_marker(&m_info, marker, data, size);
    return true;
}

bool CJpegEncoder::WriteRow(const uint8_t* rgb) {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(rgb)};
    return jpeg_write_scanlines(&m_info, rows, 1) == 1;
}

bool CJpegEncoder::Finish() {
    if (!m_bCreated || Failed()) return false;
    if (setjmp(m_error.m_jump)) return false;
    jpeg_finish_compress(&m_info);
    return true;
}

bool CJpegEncoder::Close() {
    if (m_bCreated) jpeg_destroy(reinterpret_cast<j_common_ptr>(&m_info));
    m_bCreated = false;
    bool ok = true;
    // fclose flushes what is still buffered, so a full disk may show up only here.
    if (m_pFile) ok = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    m_buffer.Release();
    return ok;
}
