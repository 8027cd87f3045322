/*
 * Asks for a file name and an image size for saving a view. Browse only fills in the name field,
 * and accept works from that field through Path, so typed and browsed names are treated alike.
 * Writing the file is left to the caller, who reads Path after the dialog was accepted.
 */
#include "ui/CSaveViewDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "image/CImage.h"
#include "project/CPanoramaDoc.h"
#include "ui/CImageSizeWidget.h"

CSaveViewDialog::CSaveViewDialog(CPanoramaDoc* pDoc, CImage* pImage, QWidget* pParent)
    : QDialog(pParent), m_pDoc(pDoc), m_pImage(pImage) {
    setWindowTitle(QStringLiteral("Save View As"));
    m_pFile = new QLineEdit;
    m_pFile->setObjectName(QStringLiteral("file"));
    m_pFile->setMinimumWidth(360);
    auto* pBrowse = new QPushButton(QStringLiteral("Browse..."));
    // Keeps Browse from becoming the default button when it has the focus, so that Enter does not
    // open the file dialog.
    pBrowse->setAutoDefault(false);
    connect(pBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    auto* pFileRow = new QHBoxLayout;
    pFileRow->addWidget(new QLabel(QStringLiteral("File name:")));
    pFileRow->addWidget(m_pFile, 1);
    pFileRow->addWidget(pBrowse);

    m_pPanel = new CImageSizeWidget;
    // Without an image the panel is left unstarted, and accept skips handing the values over.
    if (pImage) m_pPanel->Start(*pImage);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pFileRow);
    pLayout->addWidget(m_pPanel);
    pLayout->addWidget(pButtons);
}

void CSaveViewDialog::Browse() {
    CFileDialogRequest request = m_pDoc->GetSaveViewDialog(m_pFile->text().toStdString());
    request.m_strTitle = "Save View As";
    request.m_bOverwritePrompt = false;   // this dialog asks itself
    std::vector<std::string> paths;
    if (CHost::Get()->FileDialog(request, paths) && !paths.empty())
        m_pFile->setText(QString::fromStdString(paths.front()));
}

QString CSaveViewDialog::Path() const {
    QString path = m_pFile->text().trimmed();
    // Only a name with no suffix gets one: "view" becomes "view.tif", while "view.v2" stays as it
    // is because "v2" counts as its suffix.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".tif");
    return path;
}

void CSaveViewDialog::accept() {
    // The existence check uses the completed path, so for "view" it looks for "view.tif", the name
    // the caller gets.
    const QString path = Path();
    if (path.isEmpty()) {
        m_pFile->setFocus();
        return;
    }
    if (!m_pPanel->Validate()) return;
    if (QFileInfo::exists(path) &&
        CHost::Get()->MessageBox(path.toStdString() + " already exists.\n Do you want to replace it?", "Save View As",
                                 EMessageIcon::Warning, EMessageButtons::YesNo) != IDYES)
        return;
    // The image is changed only after every check has passed and the user agreed to replace the
    // file; a refusal before this leaves it untouched.
    if (m_pImage) m_pPanel->Panel().ApplyTo(*m_pImage);
    QDialog::accept();
}
