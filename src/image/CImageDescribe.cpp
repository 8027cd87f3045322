/*
 * Hands the image's sizes, settings, linked objects and pixel file path to the writer as label and
 * value pairs, reading members as they stand without triggering Update, so neither pixels nor
 * m_bDirty are reported.
 */
#include "image/CImage.h"
#include "image/decorations/CDecoration.h"
#include "platform/CFieldWriter.h"

// The fields of the image record, by member name.
void CImage::Describe(CFieldWriter& w) const {
    w.Int("m_nQuality", m_nQuality);
    w.Int("m_nWidth", m_nWidth);
    w.Int("m_nHeight", m_nHeight);
    w.Int("m_nResolutionUnit", m_nResolutionUnit);
    // Widening float to double is exact, so 0.1f arrives as about 0.10000000149.
    w.Double("m_fXResolution", m_fXResolution);
    w.Double("m_fYResolution", m_fYResolution);
    // Passed without a check, though null until a source is set.
    w.Object("m_pSource", m_pSource);
    w.String("m_strName", m_strName);
    w.Int("m_nIndex", m_nIndex);
    w.Int("m_nCount", m_nCount);
    w.Object("m_pThumbnail", m_pThumbnail);
    w.Bool("m_bArchiveSaveFlag", m_bArchiveSaveFlag);
    w.Int("m_nArchiveSaveMode", m_nArchiveSaveMode);
    w.Bool("m_bProjectSaveFlag", m_bProjectSaveFlag);
    w.Int("m_nProjectSaveMode", m_nProjectSaveMode);
    w.String("m_strNotes", m_strNotes);
    w.Int("m_nNotesWidth", m_nNotesWidth);
    w.Int("m_nNotesHeight", m_nNotesHeight);
    w.Bool("m_bRotatable", m_bRotatable);
    w.Int("m_nRotation", m_nRotation);
    w.List("m_decorations", m_decorations);
    w.Bool("m_bHasRecipe", m_bHasRecipe);
    // Only the path goes out; the file is not opened.
    w.String("m_strPixelFile", m_strPixelFile);
}
