/*
 * Edits one image's size, resolution and two save modes, and writes to the image only in accept.
 * The constructor fills the size widget and the radio groups from the image; from then on the
 * widgets hold the pending values, so cancelling needs no undo. The image is kept by pointer and
 * must outlive the dialog.
 */
#include "ui/CImagePropertiesDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "image/CImage.h"
#include "ui/CImageSizeWidget.h"

namespace {
QGroupBox* ModeBox(const QString& title, QButtonGroup* pGroup, int mode) {
    auto* pBox = new QGroupBox(title);
    auto* pLayout = new QVBoxLayout(pBox);
    const char* const texts[3] = {"Image recipe only", "Image (.tiff or .bmp) and recipe", "Use project default"};
    for (int i = 0; i < 3; i++) {
        auto* pButton = new QRadioButton(QString::fromLatin1(texts[i]));
        pGroup->addButton(pButton, i);
        pLayout->addWidget(pButton);
    }
    // The button ids 0 to 2 are the stored mode values. Anything else, such as -1 or 5, selects 2,
    // so checkedId() has a valid id to return.
    if (QAbstractButton* p = pGroup->button(mode >= 0 && mode <= 2 ? mode : 2)) p->setChecked(true);
    return pBox;
}
}  // namespace

CImagePropertiesDialog::CImagePropertiesDialog(CImage* pImage, QWidget* pParent)
    : QDialog(pParent), m_pImage(pImage) {
    setWindowTitle(QStringLiteral("Image properties"));
    m_pPanel = new CImageSizeWidget;
    m_pPanel->Start(*pImage);
    m_pProject = new QButtonGroup(this);
    m_pArchive = new QButtonGroup(this);
    m_pProjectBox = ModeBox(QStringLiteral("Save in project"), m_pProject, pImage->m_nProjectSaveMode);
    m_pArchiveBox = ModeBox(QStringLiteral("Save in archive"), m_pArchive, pImage->m_nArchiveSaveMode);
    m_pProjectBox->setEnabled(pImage->m_bHasRecipe);
    m_pArchiveBox->setEnabled(pImage->m_bHasRecipe);

    auto* pModes = new QHBoxLayout;
    pModes->addWidget(m_pProjectBox);
    pModes->addWidget(m_pArchiveBox);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pPanel);
    pLayout->addLayout(pModes);
    pLayout->addWidget(pButtons);
}

void CImagePropertiesDialog::accept() {
    if (!m_pPanel->Validate()) return;
    // Reached only once Validate has committed the typed fields to the panel; a refused entry
    // leaves the dialog open and the image untouched. Disabled groups are written back too.
    m_pImage->m_nArchiveSaveMode = m_pArchive->checkedId();
    m_pImage->m_nProjectSaveMode = m_pProject->checkedId();
    m_pPanel->Panel().ApplyTo(*m_pImage);
    QDialog::accept();
}
