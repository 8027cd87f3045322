#pragma once
#include <QDialog>

class CImage;
class CImageSizeWidget;
class QButtonGroup;
class QGroupBox;

// "Image properties": the image's printed size and resolution, and how it
// is saved in the project and in archives (recipe only, image and recipe,
// the project's default). The save groups are disabled for an image
// without a recipe, which always saves its pixels. OK stores everything.
class CImagePropertiesDialog : public QDialog {
public:
    explicit CImagePropertiesDialog(CImage* pImage, QWidget* pParent = nullptr);

    CImageSizeWidget* SizePanel() const { return m_pPanel; }
    QButtonGroup* ProjectModes() const { return m_pProject; }
    QButtonGroup* ArchiveModes() const { return m_pArchive; }
    QGroupBox* ProjectGroup() const { return m_pProjectBox; }

    void accept() override;

private:
    CImage* m_pImage;
    CImageSizeWidget* m_pPanel;
    QGroupBox* m_pProjectBox;
    QGroupBox* m_pArchiveBox;
    QButtonGroup* m_pProject;
    QButtonGroup* m_pArchive;
};
