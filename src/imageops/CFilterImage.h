#pragma once
#include "image/CImage.h"

class CPanoramaDoc;

// An enhanced image ("enhanced"): its source correlated with a kernel of up
// to 5 x 5 weights K[r][c] (row r from the top, column c from the left;
// K[2][2] weighs the pixel itself, K[r][c] the pixel r - 2 rows lower and
// c - 2 columns to the right). Types: 0 = 3 x 3, 1 = 5 x 5, 2 = Sharpen (a
// 3 x 3 kernel made from one amount). Only the kernel, the type and the
// normalisation flag change the pixels; the symmetry and separability flags
// and the amount are the filter panel's editing state kept with the image.
// Pixels are computed by rectangles (EnsureRect), so a view can have only
// its visible part filtered.
//
// Making one without any view (what the command-line tool does for
// "&Enhance"; nothing here adds the image to a project list):
//     CFilterImage* e = CFilterImage::CreateEnhanced(doc, shown);
//     // optionally: e->SetFilterType(..), e->SetKernel(..), ...
//     if (e->Approve()) {                       // always succeeds
//         doc->AddImage(e, doc->m_workingImages);
//         e->StoreDefaults(doc);                // the next one starts from these
//     }
// CreateEnhanced is: new CFilterImage(shown), name "enhanced", SetDocument,
// SetCorrection(&doc->m_colorCorrection), the shown image's width and height,
// and every enhancement default of the project (type, kernel, the four
// switches, normalisation, amount). Approve is OnRecipeChanged() then
// ApplyDecorations(&m_decorations).
class CFilterImage : public CImage {
    DECLARE_SERIAL(CFilterImage)
public:
    CFilterImage();                              // for reading a project
    explicit CFilterImage(CImage* pSource);

    void Serialize(CArchive& ar) override;
    void Describe(CFieldWriter& writer) const override;
    CImage* Clone() const override;
    void CopyFrom(const CImage* pSrc) override;
    bool ApplyDecorations(const CDecorationList* pList) override;
    void ComputeRect(int x, int y, int cx, int cy) override;
    void Sample16(float x, float y, uint16_t out[3]) override;
    void Sample8(float x, float y, uint8_t out[4]) override;
    void PrepareSampling(bool b48) override;
    void Update(int quality) override;

    // Setters (each first forgets the computed pixels), then getters.
    virtual void SetCircularSymmetry(bool b);
    virtual void SetAmount(double amount);
    virtual void SetHorizontalSymmetry(bool b);
    virtual void SetKernel(const double kernel[25]);
    virtual void SetNormalize(bool b);
    virtual void SetSeparable(bool b);
    virtual void SetFilterType(int type);
    virtual void SetVerticalSymmetry(bool b);
    virtual bool GetCircularSymmetry() const { return m_bCircularSymmetry; }
    virtual double GetAmount() const { return m_dAmount; }
    virtual bool GetHorizontalSymmetry() const { return m_bHorizontalSymmetry; }
    virtual const double* GetKernel() const { return &m_dKernel[0][0]; }
    virtual bool GetNormalize() const { return m_bNormalize; }
    virtual bool GetSeparable() const { return m_bSeparable; }
    virtual int GetFilterType() const { return m_nFilterType; }
    virtual bool GetVerticalSymmetry() const { return m_bVerticalSymmetry; }

    // Entry points for making an enhanced image without a view.
    static CFilterImage* CreateEnhanced(CPanoramaDoc* pDoc, CImage* pShown);
    bool Approve();
    // The project's enhancement defaults become this image's settings.
    void StoreDefaults(CPanoramaDoc* pDoc) const;

    // 2 for the 5 x 5 type, else 1: the used rows and columns are 2 - m .. 2 + m.
    static int Margin(int type) { return type == 1 ? 2 : 1; }
    // The weights the filter uses (normalised when asked and the used sum is
    // positive), all 25 with the unused ones 0.
    static void Weights(const double kernel[5][5], int type, bool bNormalize, double out[5][5]);
    // The Sharpen kernel for amount x: the eight neighbours (weighing -x in
    // all, a diagonal one 1/sqrt(2) of an edge one) and, when bCentre, the
    // centre x + 1. False (nothing changed) when x + 1 = 0.
    static bool MakeSharpen(double kernel[5][5], double x, bool bCentre);

    bool m_bHorizontalSymmetry = true;
    bool m_bVerticalSymmetry = true;
    bool m_bCircularSymmetry = true;
    bool m_bSeparable = false;
    bool m_bNormalize = true;
    int m_nFilterType = 2;
    double m_dAmount = 2.0;
    double m_dKernel[5][5] = {{0, 0, 0, 0, 0},
                              {0, -0.104, -0.146, -0.104, 0},
                              {0, -0.146, 2.0, -0.146, 0},
                              {0, -0.104, -0.146, -0.104, 0},
                              {0, 0, 0, 0, 0}};

private:
    void CopyOwnMembers(const CFilterImage& src);
};
