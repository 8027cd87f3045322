#pragma once
#include <cstdint>
#include <vector>

#include "image/CImage.h"

class CPanoramaImage;
class CSeam;

// Base of every element of a panorama's chain. Its offset is its origin in
// its reference's pixel grid (the reference is the previous element). The
// derived CAlignableFullFilterImage does the search, gains and fine tuning;
// CAlignableFlatSourceImage adds the cylindrical warp.
class CAlignableImage : public CImage {
    DECLARE_SERIAL(CAlignableImage)
public:
    CAlignableImage();
    // Takes the source's size and resolution; the pixels follow on Update.
    explicit CAlignableImage(CImage* pSource);
    ~CAlignableImage() override;

    // Record: the CImage record, then offset, flags, focal length, gains,
    // max dimension, the reference and (file version >= 2) the gain ratio.
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    void AllocatePixels() override;
    // Shares the source's 48-bit store; copies its display pixels in 24-bit mode.
    void Update(int quality) override;

    // Operations added to CImage's, in the order of the class's table.
    virtual void Align();
    virtual int GetOutputHeight();
    virtual int GetAlignedHeight();
    virtual int GetOutputWidth();
    // Fills m_fGainRatio, m_fReferenceGain, m_fGain for the offset (dx, dy).
    virtual void ComputeGain(int dx, int dy);
    // pView may be null everywhere (the engine runs without a GUI).
    virtual void ClearFineTune(CPanoramaView* pView);
    virtual void FineTune(CPanoramaView* pView);
    virtual void BuildGrid();
    virtual float EstimateFocalLength(float f, float maxStep, float minStep);
    virtual void FreePyramid();
    virtual void FreeGrid();
    // min(W + dx, Wr) - max(dx, 0) with the output widths (reference: own width
    // when there is none); the height likewise with dy.
    virtual int GetOverlapWidth();
    virtual int GetOverlapHeight();
    virtual void DrawInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pLeft, CSeam* pRight);
    virtual void BlendInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pSeam);
    // Accepts only an image of exactly this class ("Reference image must be
    // same class." otherwise, and the reference stays null); null clears it.
    virtual void SetReference(CAlignableImage* pReference);
    virtual void SampleBlended16(float x, float y, uint16_t out[3], int ox, int oy, CSeam* pSeam);
    virtual void SampleBlended8(float x, float y, uint8_t out[4], int ox, int oy, CSeam* pSeam);
    // PrepareSampling for the blended samples: what they read of this
    // element (its reference is prepared as an element of its own).
    virtual void PrepareBlendedSampling(bool b48);

    // Weight tables: each fills and returns `count` entries of a scratch table
    // of this object (valid until the next call of the same kind). With
    // c = (a + b)/2, h = (b - a)/2 and x = i + 0.5:
    // tent w = 1 - |(x - c)/h| clamped to 0..1; rising ramp r = (x - c)/(b - a) + 0.5
    // clamped to 0..1, falling ramp 1 - r; integer forms are trunc(128 w).
    // The row table is a second float tent, for measures that need both at once.
    const float* MakeTentWeights(int count, float a, float b);
    const float* MakeRowTentWeights(int count, float a, float b);
    const float* MakeRisingRamp(int count, float a, float b);
    const float* MakeFallingRamp(int count, float a, float b);
    const int* MakeTentWeights128(int count, float a, float b);
    const int* MakeRisingRamp128(int count, float a, float b);
    const int* MakeFallingRamp128(int count, float a, float b);

    // Fields, in declaration order.
    CAlignableImage* m_pReference = nullptr;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    bool m_bAutoExposure = false;
    bool m_bCenterWeighted = false;   // set by the panorama before every use
    float m_fFocalLength = 0;
    float m_fGainRatio = -1.0f;       // reference/this; not positive = not measured
    float m_fReferenceGain = 1.0f;
    float m_fGain = 1.0f;
    int m_nMaxDimension = 0;
    bool m_bMaskNoData = false;

protected:
    // The project's settings (a default project's when there is no document).
    const CPanoramaDoc& Settings() const;
    bool Is48Bit() const;
    // Project file version being read (the current one when unknown).
    static int FileVersion(CArchive& ar);

    std::vector<float> m_vTent, m_vRowTent, m_vRise, m_vFall;
    std::vector<int> m_vRise128, m_vFall128, m_vTent128;
};
