/*
 * Keeps an image's print size and resolution consistent while the user edits either, with the
 * pixel counts fixed. The two resolutions and the unit are the working state, and RecomputeSizes
 * derives the sizes from them after each change. Start loads the state, OnTyped and OnFieldChanged
 * take edits, Text gives back what the fields show, and ApplyTo writes the result to an image.
 */
#include "app/CImageSizePanel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/CImage.h"

namespace {
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

void CImageSizePanel::Start(const CImage& image) {
    Start(image.GetWidth(), image.GetHeight(), image.m_nResolutionUnit, image.m_fXResolution,
          image.m_fYResolution);
}

void CImageSizePanel::Start(int widthPixels, int heightPixels, int unit, float xResolution, float yResolution) {
    m_nWidthPixels = widthPixels;
    m_nHeightPixels = heightPixels;
    m_nUnit = unit >= kUnknown && unit <= kCentimetre ? unit : kUnknown;
    m_fXResolution = xResolution;
    m_fYResolution = yResolution;
    // The axes start out linked when the image's two resolutions are equal.
    m_bIsometric = xResolution == yResolution;
    RecomputeSizes();
}

float CImageSizePanel::SizeFor(int pixels, float resolution) {
    // A resolution of 0 gives the kNoSize marker instead of a division by zero.
    return resolution == 0 ? kNoSize : static_cast<float>(pixels / static_cast<double>(resolution));
}

void CImageSizePanel::RecomputeSizes() {
    // Without a unit the size is simply the pixel count, and Text shows each resolution as 1. The
    // stored resolutions are untouched, so choosing a unit again brings them back.
    if (m_nUnit == kUnknown) {
        m_fWidthUnits = static_cast<float>(m_nWidthPixels);
        m_fHeightUnits = static_cast<float>(m_nHeightPixels);
        return;
    }
    m_fWidthUnits = SizeFor(m_nWidthPixels, m_fXResolution);
    m_fHeightUnits = SizeFor(m_nHeightPixels, m_fYResolution);
}

std::string CImageSizePanel::Text(EField field) const {
    switch (field) {
        case kWidth: return Format("%.2f", m_fWidthUnits);
        case kHeight: return Format("%.2f", m_fHeightUnits);
        case kHorizontal: return m_nUnit == kUnknown ? "1" : Format("%.1f", m_fXResolution);
        case kVertical: return m_nUnit == kUnknown ? "1" : Format("%.1f", m_fYResolution);
    }
    return "";
}

std::string CImageSizePanel::PixelText(bool bVertical) const {
    return std::to_string(bVertical ? m_nHeightPixels : m_nWidthPixels);
}

std::string CImageSizePanel::SizeCaption() const {
    switch (m_nUnit) {
        case kInch: return "Image size (inches)";
        case kCentimetre: return "Image size (cm)";
        default: return "Image size (unknown units)";
    }
}

void CImageSizePanel::SetUnit(int unit) {
    // The resolution's number is kept, not converted between units: 600 pixels at 300 read 2.00 in
    // inches and in centimetres alike.
    m_nUnit = unit >= kUnknown && unit <= kCentimetre ? unit : kUnknown;
    RecomputeSizes();
}

// Remembers the axis edited last, which SetIsometric uses to choose the value that survives.
void CImageSizePanel::OnTyped(EField field) { m_bLastEditedVertical = field == kHeight || field == kVertical; }

void CImageSizePanel::OnFieldChanged(EField field, const std::string& text) {
    double value = 0;
    // Text that is no positive number, such as an emptied field, leaves all values as they were.
    // It also keeps zero out of the divisions below.
    if (!ParsePositive(text, value)) return;
    const float v = static_cast<float>(value);
    switch (field) {
        case kWidth:
            // A typed size changes the resolution, never the pixels: 600 pixels at width 4 give
            // 150. If the axes are linked, the vertical resolution becomes 150 too, and a height
            // of 300 pixels is then recomputed as 2.
            m_fXResolution = static_cast<float>(m_nWidthPixels / value);
            if (m_bIsometric) m_fYResolution = m_fXResolution;
            break;
        case kHeight:
            m_fYResolution = static_cast<float>(m_nHeightPixels / value);
            if (m_bIsometric) m_fXResolution = m_fYResolution;
            break;
        case kHorizontal:
            m_fXResolution = v;
            if (m_bIsometric) m_fYResolution = v;
            break;
        case kVertical:
            m_fYResolution = v;
            if (m_bIsometric) m_fXResolution = v;
            break;
    }
    RecomputeSizes();
    // The typed size stays as typed, not as recomputed from a rounded resolution.
    if (field == kWidth) m_fWidthUnits = v;
    if (field == kHeight) m_fHeightUnits = v;
}

void CImageSizePanel::SetIsometric(bool bIsometric) {
    m_bIsometric = bIsometric;
    if (!bIsometric) return;
    // Linking copies the resolution of the axis edited last: with 300 across and 200 down, a last
    // edit of the height makes both 200. Unlinking changes no values.
    if (m_bLastEditedVertical)
        m_fXResolution = m_fYResolution;
    else
        m_fYResolution = m_fXResolution;
    RecomputeSizes();
}

bool CImageSizePanel::ParsePositive(const std::string& text, double& value) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) first++;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) last--;
    if (first == last) return false;
    const std::string trimmed = text.substr(first, last - first);
    char* end = nullptr;
    value = std::strtod(trimmed.c_str(), &end);
    // An infinite size or resolution is no size either.
    return end == trimmed.c_str() + trimmed.size() && std::isfinite(value) && value > 0;
}

int CImageSizePanel::FirstInvalid(const std::string texts[4]) {
    // Checks both fields of the width axis before those of the height axis. The texts are indexed
    // by field number, and that number is returned, or -1 when all four are valid.
    for (EField f : {kWidth, kHorizontal, kHeight, kVertical}) {
        double value = 0;
        if (!ParsePositive(texts[f], value)) return f;
    }
    return -1;
}

void CImageSizePanel::ApplyTo(CImage& image) const {
    // Only resolutions and unit are written, no sizes. With an unknown unit these are still the
    // stored resolutions, not the 1 that the fields show.
    image.m_fXResolution = m_fXResolution;
    image.m_fYResolution = m_fYResolution;
    image.m_nResolutionUnit = m_nUnit;
}
