#pragma once
#include <cstdint>
#include "platform/CObject.h"

// The project's colour correction: levels with colour casts, saturation,
// monochrome and negative, precomputed into per-channel lookup tables
// indexed by 16-bit samples with bit 0 cleared (channels blue, green, red).
class CColorCorrection : public CObject {
    DECLARE_SERIAL(CColorCorrection)
public:
    CColorCorrection();
    CColorCorrection(const CColorCorrection&) = delete;
    CColorCorrection& operator=(const CColorCorrection&) = delete;
    ~CColorCorrection() override;

    // Ten floats and two 4-byte flags (48 bytes); the tables are not stored.
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    virtual void CopyFrom(const CColorCorrection* pOther);   // settings only
    virtual void Reset();
    virtual bool IsEqual(const CColorCorrection* pOther) const;
    void BuildTables();
    bool HasTables() const { return m_pWordTable[0] != nullptr; }

    // One pixel (p[0..2] blue, green, red 16-bit samples); tables must be built.
    void CorrectPixel8(const uint16_t* p, uint8_t* out) const;    // 3 bytes
    void CorrectPixel16(const uint16_t* p, uint16_t* out) const;  // 3 samples
    // n pixels of 3 samples each: CorrectRow8 writes 4 bytes per pixel (blue,
    // green, red, 0: the display bitmap's layout), CorrectRow16 3 samples.
    void CorrectRow8(const uint16_t* pSrc, uint8_t* pDst, int n) const;
    void CorrectRow16(const uint16_t* pSrc, uint16_t* pDst, int n) const;

    float m_fWhiteAmount = 0, m_fWhiteAngle = 0;
    float m_fMidAmount = 0, m_fMidAngle = 0;
    float m_fBlackAmount = 0, m_fBlackAngle = 0;
    float m_fSaturation = 0;
    float m_fBlackLevel = 0, m_fWhiteLevel = 0, m_fMidrange = 0;
    bool m_bMonochrome = false;
    bool m_bNegative = false;

    uint8_t* m_pByteTable[3] = {nullptr, nullptr, nullptr};
    uint16_t* m_pWordTable[3] = {nullptr, nullptr, nullptr};

private:
    void BuildChannel(int k);
    // The saturation path on corrected samples a[0..2]: false for a grey
    // pixel (left as it is), else the rebuilt channels in x, 0..1.
    static bool Saturate(const uint16_t a[3], double exponent, float x[3]);
    void SaturatedPixel8(const uint16_t* p, double exponent, uint8_t* out) const;
    void SaturatedPixel16(const uint16_t* p, double exponent, uint16_t* out) const;
    double SaturationExponent() const;
    template <int kStride>
    void Correct8(const uint16_t* p, uint8_t* out, int n) const;
};
