#pragma once
#include <QDialog>

class CImage;
class CImageSizeWidget;
class CPanoramaDoc;
class QLineEdit;

// "Save View As": a file name with "Browse..." (the platform's save
// dialog) above the image size and resolution panel. Confirming checks the
// panel's numbers, asks before an existing file is replaced and gives the
// image the panel's resolution; the caller writes the file.
class CSaveViewDialog : public QDialog {
public:
    CSaveViewDialog(CPanoramaDoc* pDoc, CImage* pImage, QWidget* pParent = nullptr);

    // The chosen file, with ".tif" added to a name without an extension.
    QString Path() const;
    QLineEdit* FileField() const { return m_pFile; }
    CImageSizeWidget* SizePanel() const { return m_pPanel; }
    void Browse();

    void accept() override;

private:
    CPanoramaDoc* m_pDoc;
    CImage* m_pImage;
    QLineEdit* m_pFile;
    CImageSizeWidget* m_pPanel;
};
