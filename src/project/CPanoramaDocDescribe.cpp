/*
 * Hands the document's fields to a CFieldWriter under their member names, changing nothing in the
 * document. The output is close to the project file's record but not equal to it: it adds values
 * that the file leaves out and shows the state in memory. A setting added to WriteSettings needs
 * its own line here to show up.
 */
#include "image/CImage.h"
#include "platform/CFieldWriter.h"
#include "project/CPanoramaDoc.h"

// The fields of the document record, by member name, in record order.
void CPanoramaDoc::Describe(CFieldWriter& w) const {
    // The correction describes itself between these two calls, which nests its fields under one
    // name.
    w.BeginRecord("m_colorCorrection");
    m_colorCorrection.Describe(w);
    w.EndRecord();
    w.List("m_importedImages", m_importedImages);
    w.List("m_workingImages", m_workingImages);
    // Not stored in the project file; Serialize rebuilds this list from the other two and the
    // images reachable as sources.
    w.List("m_allImages", m_allImages);
    w.Bool("m_bDiscardImages", m_bDiscardImages);
    w.Bool("m_bUse45BitPixels", m_bUse45BitPixels);
    w.Bool("m_bColorToolDisabled", m_bColorToolDisabled);
    // The plain setting, whereas WriteSettings stores false while an archive is written.
    w.Bool("m_bAutoSave", m_bAutoSave);
    w.Bool("m_bCopyImported", m_bCopyImported);
    w.Bools("m_bProjectSave", std::vector<bool>(std::begin(m_bProjectSave), std::end(m_bProjectSave)));
    w.Bools("m_bArchiveSave", std::vector<bool>(std::begin(m_bArchiveSave), std::end(m_bArchiveSave)));
    w.Int("m_nFilmHeight", m_nFilmHeight);
    w.Int("m_nFilmWidth", m_nFilmWidth);
    w.Bool("m_bTrimFlagA", m_bTrimFlagA);
    // Passed as x, y, while the file record holds y first.
    w.Point("m_ptTrim", m_ptTrim.x, m_ptTrim.y);
    w.Int("m_nTrimHeight", m_nTrimHeight);
    w.Int("m_nTrimWidth", m_nTrimWidth);
    w.Bool("m_bTrimFlagB", m_bTrimFlagB);
    w.Int("m_nTrimTool", m_nTrimTool);
    w.Int("m_nTrimBottom", m_nTrimBottom);
    w.Int("m_nTrimLeft", m_nTrimLeft);
    w.Int("m_nTrimRight", m_nTrimRight);
    w.Int("m_nTrimTop", m_nTrimTop);
    w.Double("m_dFocalLength", m_dFocalLength);
    w.Int("m_nFilmPlane", m_nFilmPlane);
    w.Double("m_dMaxStep", m_dMaxStep);
    w.Double("m_dMinStep", m_dMinStep);
    w.Int("m_nReserved", m_nReserved);
    w.Int("m_nLowResSize", m_nLowResSize);
    w.Int("m_nSearchRange", m_nSearchRange);
    w.Int("m_nMinOverlap", m_nMinOverlap);
    w.Int("m_nMaxOverlap", m_nMaxOverlap);
    w.Int("m_nTileMode", m_nTileMode);
    w.Int("m_nTiles", m_nTiles);
    w.Bool("m_bAutoExposure", m_bAutoExposure);
    w.Bool("m_bAutoFineTune", m_bAutoFineTune);
    w.Bool("m_bCenterWeighted", m_bCenterWeighted);
    w.Int("m_nGridSpacing", m_nGridSpacing);
    w.Int("m_nResizeHeight", m_nResizeHeight);
    w.Int("m_nResizeWidth", m_nResizeWidth);
    w.Int("m_nResizeAspect", m_nResizeAspect);
    w.Bool("m_bFilterHSym", m_bFilterHSym);
    w.Bool("m_bFilterVSym", m_bFilterVSym);
    w.Bool("m_bFilterCircular", m_bFilterCircular);
    w.Bool("m_bFilterSeparable", m_bFilterSeparable);
    w.Bool("m_bFilterNormalize", m_bFilterNormalize);
    w.Int("m_nFilterType", m_nFilterType);
    w.Double("m_dFilterAmount", m_dFilterAmount);
    // The fixed 5 by 5 array is copied into nested vectors, one per row, the form in which Rows
    // receives it.
    std::vector<std::vector<double>> kernel;
    for (const auto& row : m_dKernel) kernel.emplace_back(std::begin(row), std::end(row));
    w.Rows("m_dKernel", kernel);
    w.String("m_strNotes", m_strNotes);
    w.Int("m_nNotesWidth", m_nNotesWidth);
    w.Int("m_nNotesHeight", m_nNotesHeight);
    // Derived from the Negative switch and the 45-bit setting, so it is not in the file either.
    w.Int("m_wBackground", m_wBackground);
}
