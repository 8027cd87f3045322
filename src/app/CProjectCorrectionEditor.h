#pragma once
#include "app/CHistogramPanel.h"
#include "imageops/CColorCorrection.h"

// The histogram panel's colour tool when no colour tool panel stands
// between: its settings are the project's correction, and new settings go
// straight into it (tables rebuilt, the project modified, the quick
// refresh; with bFinal also the full refresh).
class CProjectCorrectionEditor : public CHistogramPanel::CCorrectionEditor {
public:
    void SetDocument(CPanoramaDoc* pDoc) { m_pDoc = pDoc; }
    CPanoramaDoc* GetDocument() const { return m_pDoc; }
    // The project's settings; without a project the last ones given.
    const CColorCorrection* GetCorrection() const override;
    void SetFromCorrection(const CColorCorrection* pCorrection, bool bFinal) override;

private:
    CPanoramaDoc* m_pDoc = nullptr;
    CColorCorrection m_correction;
};
