/*
 * Passes colour settings between a caller and the project, with a local copy standing in while no
 * project is set.
 */
#include "app/CProjectCorrectionEditor.h"

#include "project/CPanoramaDoc.h"

const CColorCorrection* CProjectCorrectionEditor::GetCorrection() const {
    return m_pDoc ? &m_pDoc->m_colorCorrection : &m_correction;
}

void CProjectCorrectionEditor::SetFromCorrection(const CColorCorrection* pCorrection, bool bFinal) {
    m_correction.CopyFrom(pCorrection);
    if (!m_pDoc) return;
    CColorCorrection& project = m_pDoc->m_colorCorrection;
    if (!project.IsEqual(&m_correction)) {
        project.CopyFrom(&m_correction);
        project.BuildTables();
        m_pDoc->SetModifiedFlag(true);
        m_pDoc->ApplyCorrectionPreview();
    }
    // Outside the comparison: a final call with settings already previewed still needs the full
    // refresh.
    if (bFinal) m_pDoc->ApplyCorrection();
}
