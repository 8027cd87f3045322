#include "image/CStdioBuffer.h"

#include "platform/CAllocator.h"

void CStdioBuffer::Attach(FILE* f) {
    if (!f) return;
    Release();
    m_pData = static_cast<char*>(CAllocator::TryAllocate(kBytes));
    // Without the buffer the stream keeps its own, smaller one.
    if (m_pData && std::setvbuf(f, m_pData, _IOFBF, kBytes) != 0) Release();
}

void CStdioBuffer::Release() {
    CAllocator::Free(m_pData);
    m_pData = nullptr;
}
