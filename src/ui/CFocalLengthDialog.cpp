#include "ui/CFocalLengthDialog.h"

#include <QButtonGroup>
#include <QPushButton>

#include "ui/CBusyGate.h"
#include "ui/CWaitCursor.h"

CFocalLengthDialog::CFocalLengthDialog(CPanoramaDoc* pDoc, CImage* pImage, QWidget* pParent)
    : CSettingsDialog(QStringLiteral("Focal length"), pParent), m_model(pDoc, pImage) {
    using M = CFocalLengthDialogModel;
    m_pFineTune = new QPushButton(QStringLiteral("Fine tune"), this);
    m_pFineTune->setObjectName(QStringLiteral("Fine tune"));
    m_pFineTune->setAutoDefault(false);   // Enter in a field means OK
    AddGroup(QStringLiteral("Focal length (mm)"));
    AddReal(QString(), M::Range(M::kFocalLength), &m_model.m_dFocalLength, m_pFineTune);
    AddGroup(QStringLiteral("Film plane"));
    QButtonGroup* pPlane =
        AddRadios({QStringLiteral("Flat (conventional camera)"), QStringLiteral("Curved (swing-lens, etc.)")},
                  &m_model.m_nFilmPlane, m_model.m_nFilmPlane);
    AddGroup(QStringLiteral("Fine tune"));
    AddReal(QStringLiteral("Max step (mm)"), M::Range(M::kMaxStep), &m_model.m_dMaxStep);
    AddReal(QStringLiteral("Min step (mm)"), M::Range(M::kMinStep), &m_model.m_dMinStep);
    connect(pPlane, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.m_nFilmPlane = id;
        UpdateFineTune();
    });
    connect(m_pFineTune, &QPushButton::clicked, this, [this] { OnFineTune(); });
    // The fields passed their checks before the store: it cannot refuse.
    SetStore([this] {
        std::string message;
        m_model.Store(message);
    });
    UpdateFineTune();
}

void CFocalLengthDialog::UpdateFineTune() { m_pFineTune->setEnabled(m_model.IsFineTuneEnabled()); }

void CFocalLengthDialog::OnFineTune() {
    if (!StoreNumbers()) return;   // a field that does not read is told, and nothing runs
    // A computation of its own: Escape stops it, not the dialog.
    CBusyGate::CGuard busy;
    CWaitCursor wait;
    if (m_model.FineTune()) ShowNumbers();
}
