#include "imageops/CColorCorrection.h"

#include "platform/CAllocator.h"

// Provisional identity tables; the full curves come with their own change.
IMPLEMENT_SERIAL(CColorCorrection, CObject, 1, false)

CColorCorrection::CColorCorrection() { Reset(); }

CColorCorrection::~CColorCorrection() {
    for (int k = 0; k < 3; k++) {
        CAllocator::Free(m_pByteTable[k]);
        CAllocator::Free(m_pWordTable[k]);
    }
}

void CColorCorrection::Serialize(CArchive&) {}

void CColorCorrection::CopyFrom(const CColorCorrection* p) {
    m_fWhiteAmount = p->m_fWhiteAmount; m_fWhiteAngle = p->m_fWhiteAngle;
    m_fMidAmount = p->m_fMidAmount; m_fMidAngle = p->m_fMidAngle;
    m_fBlackAmount = p->m_fBlackAmount; m_fBlackAngle = p->m_fBlackAngle;
    m_fSaturation = p->m_fSaturation; m_fBlackLevel = p->m_fBlackLevel;
    m_fWhiteLevel = p->m_fWhiteLevel; m_fMidrange = p->m_fMidrange;
    m_bMonochrome = p->m_bMonochrome; m_bNegative = p->m_bNegative;
}

void CColorCorrection::Reset() {
    m_fWhiteAmount = m_fWhiteAngle = m_fMidAmount = m_fMidAngle = 0;
    m_fBlackAmount = m_fBlackAngle = m_fSaturation = 0;
    m_fBlackLevel = m_fWhiteLevel = m_fMidrange = 0;
    m_bMonochrome = m_bNegative = false;
}

bool CColorCorrection::IsEqual(const CColorCorrection* p) const {
    return m_fWhiteAmount == p->m_fWhiteAmount && m_fWhiteAngle == p->m_fWhiteAngle &&
           m_fMidAmount == p->m_fMidAmount && m_fMidAngle == p->m_fMidAngle &&
           m_fBlackAmount == p->m_fBlackAmount && m_fBlackAngle == p->m_fBlackAngle &&
           m_fSaturation == p->m_fSaturation && m_fBlackLevel == p->m_fBlackLevel &&
           m_fWhiteLevel == p->m_fWhiteLevel && m_fMidrange == p->m_fMidrange &&
           m_bMonochrome == p->m_bMonochrome && m_bNegative == p->m_bNegative;
}

void CColorCorrection::BuildTables() {
    for (int k = 0; k < 3; k++) {
        if (!m_pByteTable[k]) m_pByteTable[k] = static_cast<uint8_t*>(CAllocator::Allocate(65536));
        if (!m_pWordTable[k]) m_pWordTable[k] = static_cast<uint16_t*>(CAllocator::Allocate(131072));
        for (int i = 0; i < 65536; i++) {
            m_pByteTable[k][i] = uint8_t(i >> 8);
            m_pWordTable[k][i] = uint16_t(i);
        }
    }
}

void CColorCorrection::CorrectPixel8(const uint16_t* p, uint8_t* out) const {
    for (int k = 0; k < 3; k++) out[k] = m_pByteTable[k][p[k] & 0xfffe];
}

void CColorCorrection::CorrectPixel16(const uint16_t* p, uint16_t* out) const {
    for (int k = 0; k < 3; k++) out[k] = m_pWordTable[k][p[k] & 0xfffe];
}
