#pragma once
#include <cstdint>
#include <vector>

#include "platform/CPixelRows.h"

class CAlignableFlatSourceImage;
class CImage;

// The measure of one trial focal length for a flat-film pair: both unwarped
// photographs are re-projected onto a cylinder of that radius around the
// centre of their overlap and compared (brightness first, then the weighted
// root-mean-square difference). No warped image is made.
class CFocalLengthSearch {
public:
    // Overlap centres in flat coordinates relative to each photograph's
    // centre: (x1, y1) in the reference, (x2, y2) in the element.
    CFocalLengthSearch(CAlignableFlatSourceImage& element, double x1, double y1, double x2, double y2);

    // 1.0e10 when cancelled or when no window point lies in both photographs.
    double Cost(double f);

    // The step sizes maxStep/2, maxStep/4, ... while they exceed minStep - 0.01.
    static std::vector<double> Steps(double maxStep, double minStep);

private:
    struct CSource {
        CImage* pImage = nullptr;
        bool b48 = false;
        CPixelRows rows;
        // Bilinear value at pixel position (x, y); false unless all four
        // neighbours lie inside.
        bool Sample(double x, double y, int w, int h, double out[3]) const;
    };
    void Prepare(CSource& s, CImage* p);
    bool Cancelled() const;
    void StepRows(int rowsDone, int rowsTotal);

    CAlignableFlatSourceImage& m_element;
    double m_x[2], m_y[2];
    int m_nWs = 0, m_nHs = 0;
    CSource m_src[2];
};
