#pragma once
#include "image/CImage.h"
#include "image/decorations/CCropRect.h"   // CDoublePoint
#include "platform/CRect.h"
#include "platform/CSize.h"

class CPanoramaDoc;

// A trimmed ("trimmed") or cropped ("cropped") image: a four-cornered region
// of the source straightened into an upright rectangle by a projective map.
// The region comes from the decorations of the chosen tool:
//   0 as-is (the whole source), 1 cropping-style rectangle (CCropRect),
//   2 fixed-size rectangle (CFixedSizeRect), 3 corner markers (CCorner, moved
//   inwards by the trim edges), 4 corner markers squared into an upright
//   rectangle (of m_sizeTrimmed when both values are set).
// The output size is m_sizeTrimmed, or derived from the region's sides where
// a value is 0.
//
// Making one without any view (what the command-line tool does); none of
// these adds the image to a project list, the caller does:
//
//   Trim as-is, for each imported photograph `photo`, in import order:
//     CCropImage* t = CCropImage::CreateTrimmed(doc, photo, 0);
//     if (t->Approve()) { doc->AddImage(t, doc->m_workingImages); ...size... }
//   CreateTrimmed(doc, photo, 0) is: new CCropImage(photo), name "trimmed",
//   SetDocument(doc), SetTrimmedSize(photo's width, height), SetEdges(the
//   project's four edges), SetTool(nullptr, 0, same size), SetCorrection(
//   &doc->m_colorCorrection). Approve() is OnRecipeChanged() then
//   ApplyDecorations(&m_decorations), answering its result. Afterwards the
//   project's m_nTrimWidth/m_nTrimHeight take the image's width and height.
//
//   Corners at the photograph's own corners, with the project's edges:
//     before the first trimmed image of the working list set the project's
//     m_nTrimWidth = m_nTrimHeight = 0 (the first image takes its size from
//     its region; every later one gets the size of the one before it);
//     CCropImage* t = CCropImage::CreateTrimmed(doc, photo, 3);   // or 4
//     if (t->Approve()) { add to the working list; project size = t's size }
//   CreateTrimmed with tool 3/4 sets the trimmed size from the project's
//   m_nTrimWidth/m_nTrimHeight, the edges, SetTool(nullptr, tool, size) and
//   four CCorner markers at (0,0), (W,0), (W,H), (0,H) of the photograph.
//   Tools 1 and 2 get a rectangle over the whole photograph.
//
//   "&Crop" of a panorama `pano` with a rectangle r (left, top, right, bottom):
//     CCropImage* c = CCropImage::CreateCropped(doc, pano, r);
//     if (c->Approve()) doc->AddImage(c, doc->m_workingImages);
//   CreateCropped is: new CCropImage(pano), name "cropped", SetDocument,
//   SetTrimmedSize(0, 0), SetEdges(project edges), SetTool(nullptr, 1, the
//   project's trimmed size), SetCorrection, and one CCropRect(r) in its own
//   decorations. The output size follows from the rectangle.
//
// Pixels follow on first use (Update, GetRow16, WriteFile ...); a failed
// Approve has shown "Cannot crop image because crop region is not defined."
// through the host and the image should be deleted by the caller.
class CCropImage : public CImage {
    DECLARE_SERIAL(CCropImage)
public:
    CCropImage();                                  // for reading a project
    explicit CCropImage(CImage* pSource);

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    CImage* Clone() const override;
    void CopyFrom(const CImage* pSrc) override;
    void PropagateRecipeChange() override;
    CImage* GetThumbnail(int cx, int cy, int orient) override;
    bool ApplyDecorations(const CDecorationList* pList) override;
    void ApplyOwnDecorations() override;
    int QueryApply(CPanoramaView* pView) override;
    CursorId OnViewKeyDown(CPanoramaView* pView, unsigned nChar, unsigned nRepCnt, unsigned nFlags,
                           CPoint point) override;
    CDecoration* OnViewLButtonDown(CPanoramaView* pView, unsigned nFlags, int x, int y) override;
    CursorId OnViewMouseMove(CPanoramaView* pView, unsigned nFlags, CPoint point) override;
    void Sample16(float x, float y, uint16_t out[3]) override;
    void Sample8(float x, float y, uint8_t out[4]) override;
    void PrepareSampling(bool b48) override;
    bool SamplesSources() const override { return true; }
    void Update(int quality) override;

    // Own operations.
    virtual void SetFlagA(bool b);
    virtual void SetTrimmedSize(int cx, int cy);
    // Tool 2 only: moves the first fixed-size rectangle (of the view, or of
    // the image's own list without a view) to (x, y).
    virtual void MoveFixedRect(CPanoramaView* pView, int x, int y);
    virtual void SetFlagB(bool b);
    // Changes the tool, converting the current region into the new tool's
    // decorations (in the view, or in the image's own list without a view).
    virtual void SetTool(CPanoramaView* pView, int tool, int cx, int cy);
    virtual void SetEdges(int left, int right, int top, int bottom);

    // The region's corners (0 top-left, 1 top-right, 2 bottom-right,
    // 3 bottom-left) by the image's tool; false when the region is incomplete.
    bool GetCorners(const CDecorationList* pList, CDoublePoint corners[4], bool found[4]) const;
    // Corner 0 of the own region truncated toward zero, or (0, 0).
    CPoint GetTrimOrigin() const;

    // Entry points for making images without a view (see the class comment).
    static CCropImage* CreateTrimmed(CPanoramaDoc* pDoc, CImage* pPhoto, int tool);
    static CCropImage* CreateCropped(CPanoramaDoc* pDoc, CImage* pShown, const CRect& rect);
    // OnRecipeChanged, then ApplyDecorations on the own decorations.
    bool Approve();

    // Solves the 8 x 8 system of the four corner pairs by Gauss-Jordan
    // elimination with full pivoting; false (and all zeros) when singular.
    static bool SolveProjective(const CDoublePoint out[4], const CDoublePoint src[4], double m[3][3]);
    // m_matrix for the given corners and the current size.
    void BuildMatrix(const CDoublePoint corners[4]);

    bool m_bFlagA = true;
    CSize m_sizeTrimmed;
    bool m_bFlagB = true;
    int m_nTool = 1;
    int m_nNextCorner = 0;
    CSize m_sizeFixedRect;
    int m_nEdgeLeft = 0, m_nEdgeRight = 0, m_nEdgeTop = 0, m_nEdgeBottom = 0;
    double m_matrix[3][3] = {};

private:
    void Init();
    void CopyOwnMembers(const CCropImage& src);
    bool IdentityRegion(const CDoublePoint corners[4]) const;
    void TakeSourcePixels(int quality);
    void ComputeAll();
    bool MapPoint(float x, float y, float& u, float& v) const;
    bool IsCornerTool() const { return m_nTool == 3 || m_nTool == 4; }
};
