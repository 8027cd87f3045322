#pragma once
#include <string>

#include "project/CPanoramaDoc.h"

class CImage;
class CPanoramaImage;
class CResampledImage;

// The project window's workflow commands as far as they need no window:
// the desktop application and the command-line tool both run them, so a
// project made from a shell is the project the window would have made.
// Failures the user must see are shown through the host; results are null
// or false then.
class CWorkflow {
public:
    explicit CWorkflow(CPanoramaDoc* pDoc) : m_pDoc(pDoc) {}

    // "Trim as-is": a trimmed image of every imported photograph, whole.
    bool TrimAsIs();
    // Trimming by the corners tool at the photographs' corners with the
    // project's trim edges (m_nTrimLeft, ...), approved for every photograph.
    bool TrimCorners();
    // After the trimming tool changed: every trimmed image of the working
    // list takes the tool, in list order, the first with the size its region
    // gives and each later one with the size of the one before it.
    void RetrimWorkingImages(int tool);
    // The same from the project's trimmed size as it stands (the one the
    // user gave the trimming settings) instead of 0 x 0.
    void ApplyTrimmingSettings(int tool);
    // "&Stitch" on the given images, in this order.
    CPanoramaImage* Stitch(const CImageList& images);
    // "&Crop" approved with the cropping rectangle (left, top, right, bottom).
    CImage* Crop(CImage* pImage, int left, int top, int right, int bottom);
    // "&Enhance" approved with the project's enhancement defaults.
    CImage* Enhance(CImage* pImage);
    // "Resi&ze" with the project's resize width, height and aspect mode.
    CImage* Resize(CImage* pImage, int width, int height, int aspect);
    // A resized image of pImage by the project's resize settings, with the
    // project and its colour correction, in no list yet.
    CResampledImage* MakeResized(CImage* pImage);
    // "Re-stitch" of a panorama from its images with the project's focal
    // length and film plane: a message text, or null. Cancelled, the
    // panorama is put back as it was (chain, offsets, gains, fine tuning,
    // seams and pixels) and bCancelled is set.
    const char* Restitch(CPanoramaImage* pPanorama, bool& bCancelled);
    // "Improve quality" on an image.
    void ImproveQuality(CImage* pImage);
    // "Save &View As": writes the image (format by extension); false on failure.
    bool SaveView(CImage* pImage, const std::string& path);

private:
    bool TrimAll(int tool);

    CPanoramaDoc* m_pDoc;
};
