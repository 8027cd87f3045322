/*
 * Builds a panorama from the selected images and estimates the focal length for a panorama or an
 * aligned pair. Stitching wraps each non-null selected image in an alignable element, links it to
 * the one before, and hands the chain to the panorama, which does the pixel work. The elements are
 * also listed in m_allImages, and the panorama's destructor relies on that list to remove them.
 */
#include <algorithm>

#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "project/CVistaloomApp.h"
#include "stitch/CAlignImage.h"
#include "stitch/CAlignableFlatSourceImage.h"
#include "stitch/CPanoramaImage.h"

// The project's stitch and its focal-length estimate.

CPanoramaImage* CPanoramaDoc::Stitch(const CImageList& selection) {
    auto* pPanorama = new CPanoramaImage;
    pPanorama->SetName("stitched");
    pPanorama->SetDocument(this);
    pPanorama->SetCorrection(&m_colorCorrection);
    CImageList images;
    for (CImage* p : selection)
        if (p) images.push_back(p);
    if (images.size() < 2) {
        CHost::Get()->MessageBox("You must select at least two images to stitch.", "Alert", EMessageIcon::Error,
                                 EMessageButtons::OK);
        delete pPanorama;
        return nullptr;
    }
    const bool bCurved = m_nFilmPlane != 0;
    CAlignableImage* pPrevious = nullptr;
    for (CImage* pImage : images) {
        CAlignableImage* e = bCurved ? static_cast<CAlignableImage*>(new CAlignableFullFilterImage(pImage))
                                     : new CAlignableFlatSourceImage(pImage);
        e->SetName(bCurved ? "alignable" : "warped");
        if (!pPrevious) {
            pPanorama->m_nResolutionUnit = e->m_nResolutionUnit;
            pPanorama->m_fXResolution = e->m_fXResolution;
            pPanorama->m_fYResolution = e->m_fYResolution;
        }
        e->SetDocument(this);
        e->SetCorrection(&m_colorCorrection);
        // Null for the first element, otherwise its left neighbour in the selection, so selection
        // order decides which images are paired.
        e->SetReference(pPrevious);
        pPanorama->m_listImages.push_back(e);
        AddImage(e, m_allImages);
        pPrevious = e;
    }
    const CImage* pFirst = images.front();
    const int film = std::max(m_nFilmHeight, m_nFilmWidth);
    // Converts the focal length to pixels through the longer sides: 3000 pixels on 36 units of
    // film with a focal length of 50 gives 3000 * 50 / 36, about 4167. A film size of zero divides
    // by 1 instead.
    pPanorama->SetFocalLength(
        float(std::max(pFirst->m_nWidth, pFirst->m_nHeight) * m_dFocalLength / (film > 0 ? film : 1)));
    pPanorama->SetCurvedFilm(m_nFilmPlane);

    CVistaloomApp* pApp = CVistaloomApp::Get();
    pApp->BeginProgress(0, "Stitching", 2, "stitching");
    const char* problem = pPanorama->Stitch();
    pApp->EndProgress();
    if (problem) CHost::Get()->MessageBox(problem, "Alert", EMessageIcon::Error, EMessageButtons::OK);
    if (pApp->m_nAbortRequest != 0) {
        delete pPanorama;   // its elements leave the project with it
        return nullptr;
    }
    AddImage(pPanorama, m_workingImages);
    return pPanorama;
}

// Returns 0 when there is no pair or no usable size. A pair is searched in pixels and the result
// scaled back: with D = 3000 and Fm = 36, a result of 4000 pixels returns 48.
double CPanoramaDoc::ComputeFocalLength(double mm, CImage* pImage) {
    if (auto* pPanorama = dynamic_cast<CPanoramaImage*>(pImage)) return pPanorama->EstimateFocalLength(float(mm));
    auto* pAlign = dynamic_cast<CAlignImage*>(pImage);
    if (!pAlign || !pAlign->m_pSecondImage) return 0;
    CAlignableImage* e = pAlign->m_pSecondImage;
    e->m_bAutoExposure = m_bAutoExposure;
    e->m_bCenterWeighted = m_bCenterWeighted;
    const double D = e->m_nMaxDimension, Fm = std::max(m_nFilmHeight, m_nFilmWidth);
    if (D <= 0 || Fm <= 0) return 0;
    const float r = e->EstimateFocalLength(float(mm * D / Fm), float(D * m_dMaxStep / Fm), float(D * m_dMinStep / Fm));
    return r * Fm / D;
}
