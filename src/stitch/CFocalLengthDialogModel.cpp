/*
 * Takes the lens settings from the project into plain members, which can then be edited freely,
 * and writes them back only in Store, after Validate has passed all three numbers. FineTune
 * changes the entered focal length alone, so its result reaches the project through Store as well.
 */
#include "stitch/CFocalLengthDialogModel.h"

#include <cmath>
#include <cstdio>

#include "project/CPanoramaDoc.h"
#include "stitch/CAlignImage.h"
#include "stitch/CPanoramaImage.h"

// The order must follow EField, since Validate uses one index for both the value here and its row
// in the table of Range.
double CFocalLengthDialogModel::* const CFocalLengthDialogModel::s_fields[3] = {
    &CFocalLengthDialogModel::m_dFocalLength, &CFocalLengthDialogModel::m_dMaxStep,
    &CFocalLengthDialogModel::m_dMinStep};

CFocalLengthDialogModel::CFocalLengthDialogModel(CPanoramaDoc* pDoc, CImage* pImage)
    : m_pDoc(pDoc), m_pImage(pImage) {
    if (!pDoc) return;
    m_dFocalLength = pDoc->m_dFocalLength;
    m_nFilmPlane = pDoc->m_nFilmPlane;
    m_dMaxStep = pDoc->m_dMaxStep;
    m_dMinStep = pDoc->m_dMinStep;
}

std::string CFocalLengthDialogModel::Format(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

bool CFocalLengthDialogModel::IsFineTuneEnabled() const {
    return m_pImage && m_nFilmPlane == 0 &&
           (dynamic_cast<CPanoramaImage*>(m_pImage) || dynamic_cast<CAlignImage*>(m_pImage));
}

bool CFocalLengthDialogModel::FineTune() {
    if (!m_pDoc || !IsFineTuneEnabled()) return false;
    const double x = m_pDoc->ComputeFocalLength(float(m_dFocalLength), m_pImage);
    // Written as a negation so that a NaN is refused along with zero and negative results.
    if (!(x > 0)) return false;
    // For example 35.4567 becomes 3545.67, then 3546, then 35.46.
    m_dFocalLength = std::round(x * 100) / 100;
    return true;
}

CRangeCheck CFocalLengthDialogModel::Range(EField field) {
    static const double ranges[3][2] = {{1, 1000}, {1, 100}, {0.01, 1}};   // by EField
    return CRangeCheck::Real(ranges[field][0], ranges[field][1]);
}

bool CFocalLengthDialogModel::Validate(std::string& message) const {
    // Stops at the first field out of range.
    for (EField field : {kFocalLength, kMaxStep, kMinStep})
        if (!Range(field).Contains(this->*s_fields[field], message)) return false;
    return true;
}

bool CFocalLengthDialogModel::Store(std::string& message) {
    if (!m_pDoc || !Validate(message)) return false;
    m_pDoc->m_dFocalLength = m_dFocalLength;
    m_pDoc->m_bLensSetByUser = true;   // the photographs' EXIF no longer replaces it
    m_pDoc->m_nFilmPlane = m_nFilmPlane != 0 ? 1 : 0;
    m_pDoc->m_dMaxStep = m_dMaxStep;
    m_pDoc->m_dMinStep = m_dMinStep;
    return true;
}
