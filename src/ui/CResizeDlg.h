#pragma once
#include <QDialog>

#include "app/CResizeDialogModel.h"

class CImage;
class CPanoramaDoc;
class QCheckBox;
class QLabel;
class QLineEdit;

// "Resize image": the source's size, the new size and "Keep aspect ratio"
// on the window-free model. It opens with the project's last resize values;
// OK checks that both sizes are unsigned numbers (a refused one is told and
// focused, the dialog stays open) and stores them with the mode in the
// project.
class CResizeDlg : public QDialog {
public:
    CResizeDlg(CPanoramaDoc* pDoc, const CImage* pImage, QWidget* pParent = nullptr);

    QLineEdit* Field(CResizeDialogModel::EField field) const { return m_pFields[field]; }
    QCheckBox* Keep() const { return m_pKeep; }
    const CResizeDialogModel& Model() const { return m_model; }

    void accept() override;

private:
    void Show();

    CPanoramaDoc* m_pDoc;
    CResizeDialogModel m_model;
    QLabel* m_pSource[2];
    QLineEdit* m_pFields[2];
    QCheckBox* m_pKeep;
};
