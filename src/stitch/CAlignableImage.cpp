/*
 * Provides the common base of chain elements: it takes its pixels from a source image, keeps the
 * offset, gains and reference that place it in the chain, and saves them. Update refreshes the
 * source first, then shares its pixel block and, in 8-bit mode, copies its display buffer. The
 * alignment steps are empty here and are filled in by derived classes. The weight functions build
 * tables in buffers kept by the element, so a returned pointer holds only until the same function
 * is called again.
 */
#include "stitch/CAlignableImage.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "platform/CAllocator.h"
#include "platform/CArchive.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"

IMPLEMENT_SERIAL(CAlignableImage, CImage, 1, false)

// Elements are computed from their sources and are never rotated themselves.
CAlignableImage::CAlignableImage() {
    m_bHasRecipe = true;
    m_bRotatable = false;
}

// Only size and resolution are taken now; the dirty flag leaves the pixels to the first Update.
CAlignableImage::CAlignableImage(CImage* pSource) {
    m_pSource = pSource;
    if (pSource) {
        m_pDoc = pSource->m_pDoc;
        m_nWidth = pSource->m_nWidth;
        m_nHeight = pSource->m_nHeight;
        CopyResolution(*pSource);
    }
    m_nMaxDimension = std::max(m_nWidth, m_nHeight);
    m_bHasRecipe = true;
    m_bRotatable = false;
    m_bDirty = true;
}

CAlignableImage::~CAlignableImage() {}

// An image without a document reads one shared set of default settings, so callers need no null
// check.
const CPanoramaDoc& CAlignableImage::Settings() const {
    static const CPanoramaDoc s_defaults;
    return m_pDoc ? *m_pDoc : s_defaults;
}

bool CAlignableImage::Is48Bit() const { return Settings().m_bUse45BitPixels; }

// Without a document, or with a version of 0 or less, 13 is assumed, so fields that need version 2
// are read.
int CAlignableImage::FileVersion(CArchive& ar) {
    auto* pDoc = static_cast<CPanoramaDoc*>(ar.m_pDocument);
    return pDoc && pDoc->m_nFileVersion > 0 ? pDoc->m_nFileVersion : 13;
}

// Both halves must keep the same field order and 32-bit widths. The gain ratio is written every
// time but read only from version 2 on; for older files the member keeps its value.
void CAlignableImage::Serialize(CArchive& ar) {
    CImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int32_t(m_nOffsetX) << int32_t(m_nOffsetY);
        ar.WriteFlag(m_bAutoExposure);
        ar.WriteFlag(m_bCenterWeighted);
        ar << m_fFocalLength << m_fReferenceGain << m_fGain << int32_t(m_nMaxDimension);
        ar.WriteObject(m_pReference);
        ar << m_fGainRatio;
        return;
    }
    int32_t ox, oy, maxDim;
    ar >> ox >> oy;
    m_nOffsetX = ox;
    m_nOffsetY = oy;
    m_bAutoExposure = ar.ReadFlag();
    m_bCenterWeighted = ar.ReadFlag();
    ar >> m_fFocalLength >> m_fReferenceGain >> m_fGain >> maxDim;
    m_nMaxDimension = maxDim;
    m_pReference = static_cast<CAlignableImage*>(ar.ReadObject(RUNTIME_CLASS(CAlignableImage)));
    if (FileVersion(ar) >= 2) ar >> m_fGainRatio;
    // Makes the next Update fetch the pixels again instead of returning at once.
    m_bDirty = true;
}

void CAlignableImage::AllocatePixels() {
    CImage::AllocatePixels();
    m_nMaxDimension = std::max(m_nWidth, m_nHeight);
}

void CAlignableImage::Update(int quality) {
    if (!m_bDirty) return;
    if (!m_pSource) {
        CImage::Update(quality);
        return;
    }
    // The old buffers go before new ones are attached, and the reduced copies go too because they
    // were made from the old pixels.
    FreeBuffers();
    FreePyramid();
    CImage* pSrc = m_pSource;
    pSrc->Update(quality);
    m_nQuality = quality;
    m_nWidth = pSrc->m_nWidth;
    m_nHeight = pSrc->m_nHeight;
    if (pSrc->m_pPixels) {
        // The block is shared, not copied, so a change to it shows in both images. The raised
        // count records this element as a further holder.
        m_pPixels = pSrc->m_pPixels;
        m_pPixels->m_nRefCount++;
        m_rcComputed = pSrc->m_rcComputed;
    }
    if (!Settings().m_bUse45BitPixels && pSrc->m_pDisplay && m_nWidth > 0 && m_nHeight > 0) {
        // The display buffer is a separate copy. It is allocated after the new size is set, and
        // the copy is limited to the smaller of the two buffers.
        AllocateDisplay();
        std::memcpy(m_pDisplay, pSrc->m_pDisplay, std::min(m_nDisplayBytes, pSrc->m_nDisplayBytes));
        m_rcDisplayed = pSrc->m_rcDisplayed;
    }
    m_bDirty = false;
}

void CAlignableImage::Align() {}
int CAlignableImage::GetOutputHeight() { return m_nHeight; }
int CAlignableImage::GetAlignedHeight() { return m_nHeight; }
int CAlignableImage::GetOutputWidth() { return m_nWidth; }
void CAlignableImage::ComputeGain(int, int) {}
void CAlignableImage::ClearFineTune(CPanoramaView*) {}
void CAlignableImage::FineTune(CPanoramaView*) {}
void CAlignableImage::BuildGrid() {}
float CAlignableImage::EstimateFocalLength(float, float, float) { return 0; }
void CAlignableImage::FreePyramid() {}
void CAlignableImage::FreeGrid() {}

// In 64 bits: offsets read from a damaged file may be anywhere in the int range.
static int OverlapSpan(int own, int ref, int offset) {
    // Own 1000, reference 800 and offset 300 give min(1300, 800) - 300 = 500. Offset 900 gives
    // -100, a gap, so callers must test for a positive result.
    int64_t span = std::min<int64_t>(int64_t(own) + offset, ref) - std::max<int64_t>(offset, 0);
    return int(std::clamp<int64_t>(span, INT32_MIN / 2, INT32_MAX / 2));
}

int CAlignableImage::GetOverlapWidth() {
    int w = GetOutputWidth();
    // Without a reference the element is measured against its own size, so offset 0 gives the full
    // width.
    return OverlapSpan(w, m_pReference ? m_pReference->GetOutputWidth() : w, m_nOffsetX);
}

int CAlignableImage::GetOverlapHeight() {
    int h = GetOutputHeight();
    return OverlapSpan(h, m_pReference ? m_pReference->GetOutputHeight() : h, m_nOffsetY);
}

void CAlignableImage::SetReference(CAlignableImage* pReference) {
    // Cleared first, so a null or a refused reference leaves none rather than the previous one.
    // The class must match exactly; a derived class is refused too.
    m_pReference = nullptr;
    if (!pReference) return;
    if (pReference->GetRuntimeClass() != GetRuntimeClass()) {
        CHost::Get()->MessageBox("Reference image must be same class.", "Alert",
                                 EMessageIcon::Error, EMessageButtons::OK);
        return;
    }
    m_pReference = pReference;
}

namespace {

// Evaluates value at pixel centres, 0.5, 1.5 and so on. The buffer grows but does not shrink, so
// only the first count entries are current; a negative count is treated as 0.
template <class T, class F>
const T* Fill(std::vector<T>& v, int count, F value) {
    count = std::max(count, 0);
    if (v.size() < size_t(count)) v.resize(count);
    for (int i = 0; i < count; i++) v[i] = value(i + 0.5f);
    return v.data();
}

// Rises from 0 at a to 1 in the middle and back to 0 at b: for 0 to 10, x = 2.5 gives 0.5. Needs b
// > a, since h is a divisor.
float Tent(float x, float a, float b) {
    float c = (a + b) / 2, h = (b - a) / 2;
    return std::clamp(1 - std::fabs((x - c) / h), 0.0f, 1.0f);
}

float Rise(float x, float a, float b) {
    float c = (a + b) / 2;
    return std::clamp((x - c) / (b - a) + 0.5f, 0.0f, 1.0f);
}

}  // namespace

const float* CAlignableImage::MakeTentWeights(int count, float a, float b) {
    return Fill(m_vTent, count, [=](float x) { return Tent(x, a, b); });
}

// Uses its own buffer, so row and column weights can be held at the same time.
const float* CAlignableImage::MakeRowTentWeights(int count, float a, float b) {
    return Fill(m_vRowTent, count, [=](float x) { return Tent(x, a, b); });
}

const float* CAlignableImage::MakeRisingRamp(int count, float a, float b) {
    return Fill(m_vRise, count, [=](float x) { return Rise(x, a, b); });
}

// Complements the rising ramp of the same arguments, so the two weights of a column add up to 1.
const float* CAlignableImage::MakeFallingRamp(int count, float a, float b) {
    return Fill(m_vFall, count, [=](float x) { return 1 - Rise(x, a, b); });
}

const int* CAlignableImage::MakeTentWeights128(int count, float a, float b) {
    return Fill(m_vTent128, count, [=](float x) { return int(Tent(x, a, b) * 128); });
}

const int* CAlignableImage::MakeRisingRamp128(int count, float a, float b) {
    return Fill(m_vRise128, count, [=](float x) { return int(Rise(x, a, b) * 128); });
}

// Both integer ramps cut off fractions, so a pair can add up to 127 instead of 128: for a = 0 and
// b = 10, entry 0 is 6 rising and 121 falling.
const int* CAlignableImage::MakeFallingRamp128(int count, float a, float b) {
    return Fill(m_vFall128, count, [=](float x) { return int(128 - 128 * Rise(x, a, b)); });
}
