#pragma once
#include <cstdint>

// Reference-counted block of 16-bit samples shared by copies of an image.
struct SharedPixelBuffer {
    uint16_t* m_pData = nullptr;
    int m_nRefCount = 1;
    size_t m_nSamples = 0;   // allocated size, in samples
};
