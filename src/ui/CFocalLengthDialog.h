#pragma once
#include "stitch/CFocalLengthDialogModel.h"
#include "ui/CSettingsDialog.h"

class CImage;
class CPanoramaDoc;
class QPushButton;

// The "Focal length" dialog: the focal length with the "Fine tune" button
// beside it, the film plane, and the step limits of the estimate. "Fine
// tune" estimates the focal length from the shown panorama or pair image
// under the progress window and puts the result into the field; Escape
// stops the estimate and leaves the field as it was. The project changes
// only on OK.
class CFocalLengthDialog : public CSettingsDialog {
public:
    // pImage: the image shown, or null.
    CFocalLengthDialog(CPanoramaDoc* pDoc, CImage* pImage, QWidget* pParent);

    QPushButton* FineTuneButton() const { return m_pFineTune; }

private:
    void OnFineTune();
    void UpdateFineTune();

    CFocalLengthDialogModel m_model;
    QPushButton* m_pFineTune;
};
