#pragma once
#include <cstdint>
#include <vector>

#include "image/CImage.h"
#include "image/decorations/CAlignRect.h"

class CAlignableImage;

// The two images of one seam superimposed at an offset of its own, for
// judging and correcting the pair's alignment by hand: arrow keys move the
// second image, drawn rectangles measure the local offset. Temporary; its
// record is the CImage record alone.
class CAlignImage : public CImage, public CRectPreviewSource {
    DECLARE_SERIAL(CAlignImage)
public:
    CAlignImage();
    // Width: both widths (room for any horizontal offset); height: the first's.
    CAlignImage(CPanoramaDoc* pDoc, CImage* pFirst, CAlignableImage* pSecond, int x, int y);
    ~CAlignImage() override;

    void Serialize(CArchive& ar) override;
    void Update(int quality) override;
    // Left of the offset the first image, where both lie their average, then
    // the second; the rest the background.
    void ComputeRect(int x, int y, int cx, int cy) override;
    int GetViewContextMenu(void* pWindow, int x, int y, CImage* pShown) override;
    // A fine-tune rectangle drawn by the user is measured.
    void OnViewDecorationChanged(CPanoramaView* pView, CDecoration* pDecoration) override;
    // Arrow keys: 1 pixel, 10 with Ctrl, 100 with Ctrl and Shift.
    CursorId OnViewKeyDown(CPanoramaView* pView, unsigned nChar, unsigned nRepCnt, unsigned nFlags,
                           CPoint point) override;
    // A new, empty measuring rectangle at (x, y).
    CDecoration* OnViewLButtonDown(CPanoramaView* pView, unsigned nFlags, int x, int y) override;
    CursorId OnViewMouseMove(CPanoramaView* pView, unsigned nFlags, CPoint point) override;

    virtual void SetOffset(int x, int y);

    // Fine tuning of the pair at this image's offset (the second image's own
    // offset is put back afterwards).
    void FineTune(CPanoramaView* pView);
    bool IsEitherDirty() const;
    // The two images averaged over the rectangle's bounds, each shifted by
    // its share of the rectangle's displacement; rows top-down, four bytes.
    const uint8_t* GetRectPreview(const CAlignRect& rect) override;
    // Measures the displacement of a rectangle of the overlap (first-image
    // pixels; cut to the overlap). False when it is too small to measure.
    bool MeasureRect(CAlignRect& rect, CPanoramaView* pView);

    // Fields, in declaration order.
    CImage* m_pFirstImage = nullptr;
    CAlignableImage* m_pSecondImage = nullptr;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    std::vector<uint8_t> m_preview;
    int m_nPreviewCapacity = 0;

private:
    // Brings both images' pixels up to date in the form this image reads:
    // 48-bit stores (true), else the displays (false).
    bool PrepareSources();
};
