/*
 * Lets the user type a new image size, with all the arithmetic left to m_model. Each edit or click
 * goes to the model first, and Show then copies the model's texts and check mark back into the
 * widgets. On OK the model checks the numbers and stores them in the document, so the widgets are
 * never read for the result.
 */
#include "ui/CResizeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <climits>

#include "image/CImage.h"
#include "platform/CHost.h"
#include "project/CPanoramaDoc.h"
#include "ui/CNumberLocale.h"

using M = CResizeDialogModel;

CResizeDlg::CResizeDlg(CPanoramaDoc* pDoc, const CImage* pImage, QWidget* pParent)
    : QDialog(pParent), m_pDoc(pDoc) {
    setWindowTitle(QStringLiteral("Resize image"));
    // The model must be started before any widget is filled, because the labels and Show read from
    // it. The image is needed only here, so the dialog keeps no pointer to it, whereas the
    // document must outlive the dialog.
    m_model.Start(pImage->GetWidth(), pImage->GetHeight(), *pDoc);

    auto* pSourceBox = new QGroupBox(QStringLiteral("Source image size (pixels)"));
    auto* pSourceForm = new QFormLayout(pSourceBox);
    // The index doubles as the model's EField, here and in the loops below, so kWidth and kHeight
    // have to remain 0 and 1.
    for (int i = 0; i < 2; i++) {
        m_pSource[i] = new QLabel;
        m_pSource[i]->setObjectName(QString::fromLatin1(i == M::kWidth ? "sourceWidth" : "sourceHeight"));
    }
    m_pSource[M::kWidth]->setText(QString::number(m_model.SourceWidth()));
    m_pSource[M::kHeight]->setText(QString::number(m_model.SourceHeight()));
    pSourceForm->addRow(QStringLiteral("W"), m_pSource[M::kWidth]);
    pSourceForm->addRow(QStringLiteral("H"), m_pSource[M::kHeight]);

    auto* pNewBox = new QGroupBox(QStringLiteral("New image size (pixels)"));
    auto* pNewForm = new QFormLayout(pNewBox);
    const char* const names[2] = {"width", "height"};
    const char* const labels[2] = {"&W", "&H"};
    for (int i = 0; i < 2; i++) {
        auto* pEdit = new QLineEdit;
        pEdit->setObjectName(QString::fromLatin1(names[i]));
        // Digits only; OK tells a number beyond the range instead of clamping it.
        auto* pValidator = new QIntValidator(0, INT_MAX, pEdit);
        pValidator->setLocale(CNumberLocale::ForFields());
        pEdit->setValidator(pValidator);
        const auto field = static_cast<M::EField>(i);
        // Only the user's typing counts: the other field rewritten here does not lead.
        connect(pEdit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            m_model.OnEdited(field, text.toStdString());
            Show();
        });
        m_pFields[i] = pEdit;
        pNewForm->addRow(QString::fromLatin1(labels[i]), pEdit);
    }
    m_pKeep = new QCheckBox(QStringLiteral("Keep aspect ratio"));
    // Uses clicked and not toggled: Show calls setChecked, which emits toggled but not clicked, so
    // the model hears only the user.
    connect(m_pKeep, &QCheckBox::clicked, this, [this](bool bChecked) {
        m_model.OnKeepClicked(bChecked);
        Show();
    });
    pNewForm->addRow(m_pKeep);

    auto* pBoxes = new QHBoxLayout;
    pBoxes->addWidget(pSourceBox);
    pBoxes->addWidget(pNewBox);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pBoxes);
    pLayout->addWidget(pButtons);
    // Fills the fields from the model; it has to precede selectAll, which would otherwise find no
    // text to select.
    Show();
    m_pFields[M::kWidth]->selectAll();
}

// Brings the widgets in line with the model. setText does not emit textEdited, so rewriting the
// height while the user types a width does not come back as an edit of the height.
void CResizeDlg::Show() {
    for (int i = 0; i < 2; i++) {
        const QString text = QString::fromStdString(m_model.Text(static_cast<M::EField>(i)));
        // Rewritten only when it changed, so that the caret stays where the user types.
        if (m_pFields[i]->text() != text) m_pFields[i]->setText(text);
    }
    m_pKeep->setChecked(m_model.IsKept());
}

void CResizeDlg::accept() {
    std::string message;
    M::EField bad = M::kWidth;
    // Check fills in the message and the field at fault. Returning without calling QDialog::accept
    // keeps the dialog open with that field selected for retyping.
    if (!m_model.Check(message, bad)) {
        CHost::Get()->MessageBox(message, "Vistaloom", EMessageIcon::Warning, EMessageButtons::OK);
        m_pFields[bad]->setFocus();
        m_pFields[bad]->selectAll();
        return;
    }
    // Nothing reaches the document before this point, so Cancel leaves its resize values as they
    // were.
    m_model.Store(*m_pDoc);
    QDialog::accept();
}
