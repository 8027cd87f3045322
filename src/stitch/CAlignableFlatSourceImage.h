#pragma once
#include "stitch/CAlignableFullFilterImage.h"

// Chain element for photographs on flat film: re-projects its source onto a
// cylinder of radius m_fFocalLength (pixels) before it is aligned and blended.
class CAlignableFlatSourceImage : public CAlignableFullFilterImage {
    DECLARE_SERIAL(CAlignableFlatSourceImage)
public:
    CAlignableFlatSourceImage();
    explicit CAlignableFlatSourceImage(CImage* pSource);

    // Loading makes the two focal lengths equal, so the first compute warps
    // without an extra discard.
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    void AllocatePixels() override;
    // The warp (quality 0); higher qualities go through the point sampler.
    void Update(int quality) override;
    // The pixels were warped for another focal length than the current one.
    bool WarpIsStale() const;
    void SwapOut() override;
    int GetOutputWidth() override;
    int GetOutputHeight() override;
    // Point mapping into the source (bounds inclusive; background outside).
    void Sample16(float x, float y, uint16_t out[3]) override;
    void Sample8(float x, float y, uint8_t out[4]) override;
    void PrepareSampling(bool b48) override;
    bool SamplesSources() const override { return true; }
    void Align() override;
    // The focal length (pixels) at which this photograph and its reference,
    // re-projected from their sources, agree best around the overlap centre;
    // 0 when cancelled.
    float EstimateFocalLength(float f, float maxStep, float minStep) override;
    void DrawInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pLeft, CSeam* pRight) override;
    void BlendInto(CPanoramaImage* pPanorama, int x, int y, CSeam* pSeam) override;

    float m_fWarpedFocalLength = -1.0f;   // focal length of the current pixels

private:
    // Maps an output point to the source; false when it lies outside.
    bool MapPoint(float x, float y, float& sx, float& sy);
    void Warp();
};
