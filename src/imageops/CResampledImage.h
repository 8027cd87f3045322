#pragma once
#include <cstdint>
#include <string>

#include "image/CImage.h"

struct CResampleGrid;

// The source image at another pixel size: a resized image (careful method,
// bilinear resampling to a power-of-two multiple of the target followed by
// repeated halving, so that reductions do not alias) or a thumbnail (quick
// method, plain bilinear resampling, fitted into a box). The target size may
// follow the source's proportions (aspect modes), reapplied at each
// computation so that a resized panorama keeps its shape when restitched.
class CResampledImage : public CImage {
    DECLARE_SERIAL(CResampledImage)
public:
    CResampledImage();
    CResampledImage(CImage* pSource, int width, int height, bool bHighQuality, int aspectMode,
                    const std::string& name, int index, int count);

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    CImage* Clone() const override;
    void CopyFrom(const CImage* pSrc) override;
    void Sample16(float x, float y, uint16_t out[3]) override;
    void Sample8(float x, float y, uint8_t out[4]) override;
    void PrepareSampling(bool b48) override;
    void Update(int quality) override;

    // The size the image takes for a source of ws x hs pixels (box, then aspect mode).
    void TargetSize(int ws, int hs, int& w, int& h) const;
    // The aspect rule alone: mode 1 makes h follow w, mode 2 w follow h, in
    // the proportions of ws x hs (rounded half up); mode 0 leaves both.
    static void ApplyAspect(int mode, int ws, int hs, int& w, int& h);
    // Careful method: the smallest k for which w 2^k x h 2^k covers ws x hs.
    static int Doublings(int ws, int hs, int w, int h);

    bool m_bHighQuality = false;
    int m_nAspectMode = 0;   // 0 as given, 1 height follows width, 2 width follows height
    int m_nBoxWidth = 0, m_nBoxHeight = 0;   // thumbnails: fit into this box; not saved

private:
    bool BeginCompute();
    void ComputeCareful(int ws, int hs);
    void ComputeQuick(int ws, int hs);
    // Resamples output rows [row0, row1) of a w x h grid from the source into
    // rows of 16-bit samples (stride w * 3) starting at pOut.
    // pScratch: room for one source row of ints, for the two-pass form of
    // grids at least as wide as the source; null for the direct form.
    void ResampleRows(const CResampleGrid& cols, const CResampleGrid& rows, int row0, int row1, int w,
                      uint16_t* pOut, bool bCountProgress, int* pScratch);
    void Halve(uint16_t* pBuffer, int w, int h);
    void StoreRows(const uint16_t* pRows, int w, int row0, int row1);
    void StepUnit();
};
