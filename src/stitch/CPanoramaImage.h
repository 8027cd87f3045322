#pragma once
#include <vector>

#include "image/CImage.h"
#include "platform/CRect.h"

class CAlignableImage;
class CSeam;

// The stitched panorama. It owns the chain of alignable elements (element k's
// reference is element k-1; the elements are also images of the project and
// are removed from it when the panorama is destroyed), aligns them, evens out
// their gains, lays them out on one canvas with a seam (CSeam, in
// m_decorations) between neighbours, and renders the canvas.
//
// What a stitch leaves for reports, once Stitch has returned:
// - canvas size: m_nWidth x m_nHeight; focal length in pixels: m_fFocalLength;
// - element k (m_listImages[k]): its offset found by alignment in
//   m_nOffsetX/m_nOffsetY (k >= 1; the first element was aligned at (0, 0)
//   and then re-origined: its offset is now the shift that put every element
//   at non-negative canvas coordinates, also kept in m_ptReorigin), its
//   brightness ratio m_fGainRatio and its normalised m_fReferenceGain and m_fGain;
// - fine-tune rectangles of the pair (k-1, k): FineTuneRectCount(k), the
//   CAlignRect decorations of element k-1.
class CPanoramaImage : public CImage {
    DECLARE_SERIAL(CPanoramaImage)
public:
    CPanoramaImage();
    ~CPanoramaImage() override;

    // The CImage record, the chain, the focal length and the film plane
    // (read from version 10 on). Loading leaves the panorama dirty.
    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    // A copy with a new chain made from the same sources, seams relinked to it.
    void CopyFrom(const CImage* pSrc) override;
    // True also for every element of the chain.
    bool IsDerivedFrom(const CImage* pImage) const override;
    // The chain, left to right.
    void GetSourceImages(std::vector<const CImage*>& sources) const override;
    void ClearMark() override;
    void SetCorrection(CColorCorrection* pCorrection) override;
    void SetDocument(CPanoramaDoc* pDoc) override;
    int GetViewContextMenu(void* pWindow, int x, int y, CImage* pShown) override;
    void Sample16(float x, float y, uint16_t out[3]) override;
    void Sample8(float x, float y, uint8_t out[4]) override;
    void PrepareSampling(bool b48) override;
    bool SamplesSources() const override { return true; }
    // Quality 0: the pixel file when there is one, else the chain rendered.
    void Update(int quality) override;
    // Not while the seam of one of its pairs is being edited.
    void SwapOut() override;

    // Operations added to CImage's, in the order of the class's table.
    virtual void ClearFineTuneAll();
    virtual void FineTuneAll();
    virtual float EstimateFocalLength(float mm);
    virtual void Render();
    virtual void ReblendAll();
    virtual void ClearNumbers();
    virtual const char* RealignPair(CImage* a, CImage* b);
    virtual const char* Restitch();
    virtual void SetPairOffset(CImage* pLeft, CImage* pRight, int x, int y);
    virtual void SetCurvedFilm(int bCurved);
    virtual void SetFocalLength(float f);
    virtual void NumberImages();
    // Aligns the chain and renders it; a message text, or null (also when cancelled).
    virtual const char* Stitch();

    CPoint GetImageOrigin(const CImage* pImage) const;
    CSeam* FindSeam(const CImage* pLeft, const CImage* pRight) const;
    CRect GetPairRect(const CImage* pLeft, const CImage* pRight);
    const char* RedrawPair(CImage* a, CImage* b);
    const char* ReblendPair(CImage* a, CImage* b);

    // The brightest element keeps gain 1; the others are darkened to match.
    void NormaliseGains();
    int FineTuneRectCount(int k) const;
    int IndexOf(const CImage* pImage) const;

    // Fields, in declaration order.
    std::vector<CAlignableImage*> m_listImages;
    float m_fFocalLength = 1.0f;
    int m_bCurvedFilm = 0;
    bool m_bRendered = false;
    // The shift the last Render gave the first element (not stored).
    CPoint m_ptReorigin;

private:
    // Element of the chain for an image of the other film plane, or a copy.
    CAlignableImage* MakeElement(CImage* pSource, bool bCurved) const;
    void DeleteChain();
    // The checks shared by the pair operations; null when they pass.
    const char* CheckPair(CImage* a, CImage* b, const char* notRendered, CAlignableImage*& later);
    void SwapOutImported();
    void MarkCanvasEmpty();
    // What follows the alignment of a stitch: gains, seams, the canvas.
    const char* FinishStitch();
};
