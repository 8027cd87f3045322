/*
 * Shows a CImageSizePanel in text fields, unit buttons and a check box, and feeds the user's input
 * back to it. Typing only marks a field as changed; its text is committed when the field loses the
 * focus or when Validate runs. After a commit that holds a positive number, or a change of unit or
 * of the isometric setting, Show rewrites the controls from m_panel, so related values follow. The
 * image itself is only read, in Start.
 */
#include "ui/CImageSizeWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/CHost.h"

using F = CImageSizePanel;

namespace {
QGroupBox* PairBox(const QString& title, const QString& first, QWidget* pFirst, const QString& second,
                   QWidget* pSecond) {
    auto* pBox = new QGroupBox(title);
    auto* pForm = new QFormLayout(pBox);
    pForm->addRow(first, pFirst);
    pForm->addRow(second, pSecond);
    return pBox;
}
}  // namespace

CImageSizeWidget::CImageSizeWidget(QWidget* pParent) : QWidget(pParent) {
    // The index doubles as the EField value, so the names must stay in the order of that enum.
    const char* const names[4] = {"width", "height", "horizontal", "vertical"};
    for (int i = 0; i < 4; i++) {
        m_pFields[i] = new QLineEdit;
        m_pFields[i]->setObjectName(QString::fromLatin1(names[i]));
        // Focus events go to the line edit itself, so this widget sees them only through the
        // filter.
        m_pFields[i]->installEventFilter(this);
        const auto field = static_cast<F::EField>(i);
        // textEdited is sent for the user's typing but not for setText, so Show can fill the
        // fields without marking them as changed.
        connect(m_pFields[i], &QLineEdit::textEdited, this, [this, field] {
            m_panel.OnTyped(field);
            m_bChanged[field] = true;
        });
    }
    m_pPixels[0] = new QLabel;
    m_pPixels[1] = new QLabel;
    auto* pPixelBox = PairBox(QStringLiteral("Image size (pixels)"), QStringLiteral("W"), m_pPixels[0],
                              QStringLiteral("H"), m_pPixels[1]);
    m_pSizeGroup = PairBox(QString(), QStringLiteral("W"), m_pFields[F::kWidth], QStringLiteral("H"),
                           m_pFields[F::kHeight]);

    auto* pResolution = new QGroupBox(QStringLiteral("Image resolution"));
    auto* pResLayout = new QVBoxLayout(pResolution);
    auto* pForm = new QFormLayout;
    pForm->addRow(QStringLiteral("Horizontal"), m_pFields[F::kHorizontal]);
    pForm->addRow(QStringLiteral("Vertical"), m_pFields[F::kVertical]);
    pResLayout->addLayout(pForm);
    m_pUnits = new QButtonGroup(this);
    auto* pUnitRow = new QHBoxLayout;
    const char* const units[3] = {"unknown", "pixels / inch", "pixels / cm"};
    for (int i = 0; i < 3; i++) {
        auto* pButton = new QRadioButton(QString::fromLatin1(units[i]));
        m_pUnits->addButton(pButton, i);
        pUnitRow->addWidget(pButton);
    }
    pResLayout->addLayout(pUnitRow);
    m_pIsometric = new QCheckBox(QStringLiteral("Isometric"));
    pResLayout->addWidget(m_pIsometric);
    // These click signals come from the user only; the setChecked calls in Show do not send them,
    // so the handlers cannot call each other in a loop.
    connect(m_pUnits, &QButtonGroup::idClicked, this, [this](int id) { ChooseUnit(id); });
    connect(m_pIsometric, &QCheckBox::clicked, this, [this](bool b) {
        m_panel.SetIsometric(b);
        Show();
    });

    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pPixelBox);
    pLayout->addWidget(m_pSizeGroup);
    pLayout->addWidget(pResolution);
}

void CImageSizeWidget::Start(const CImage& image) {
    m_panel.Start(image);
    Show();
}

void CImageSizeWidget::ChooseUnit(int unit) {
    m_panel.SetUnit(unit);
    Show();
}

void CImageSizeWidget::Show() {
    m_pPixels[0]->setText(QString::fromStdString(m_panel.PixelText(false)));
    m_pPixels[1]->setText(QString::fromStdString(m_panel.PixelText(true)));
    m_pSizeGroup->setTitle(QString::fromStdString(m_panel.SizeCaption()));
    for (int i = 0; i < 4; i++) {
        m_pFields[i]->setText(QString::fromStdString(m_panel.Text(static_cast<F::EField>(i))));
        m_pFields[i]->setEnabled(m_panel.FieldsEnabled());
        // The field now holds the panel's own text, so there is nothing left to commit.
        m_bChanged[i] = false;
    }
    m_pIsometric->setEnabled(m_panel.FieldsEnabled());
    m_pIsometric->setChecked(m_panel.m_bIsometric);
    if (QAbstractButton* p = m_pUnits->button(m_panel.m_nUnit)) p->setChecked(true);
}

void CImageSizeWidget::Commit(F::EField field) {
    // Moving the focus through an untouched field leaves the panel and the other fields alone.
    if (!m_bChanged[field]) return;
    m_panel.OnFieldChanged(field, m_pFields[field]->text().toStdString());
    double value = 0;
    // A field that holds no number keeps its text for the check on confirming.
    if (F::ParsePositive(m_pFields[field]->text().toStdString(), value)) Show();
}

bool CImageSizeWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() == QEvent::FocusOut)
        for (int i = 0; i < 4; i++)
            if (pWatched == m_pFields[i]) Commit(static_cast<F::EField>(i));
    // The event is passed on, so the line edit still does its own focus-out work.
    return QWidget::eventFilter(pWatched, pEvent);
}

bool CImageSizeWidget::Validate() {
    // The field being edited may still have the focus and so not be committed yet. A commit can
    // rewrite all four fields, which is why the texts are collected only afterwards.
    for (int i = 0; i < 4; i++) Commit(static_cast<F::EField>(i));
    std::string texts[4];
    for (int i = 0; i < 4; i++) texts[i] = m_pFields[i]->text().toStdString();
    const int bad = F::FirstInvalid(texts);
    // A negative result means that no field was refused; otherwise it is the index of the field
    // that gets the focus, with its text selected for retyping.
    if (bad < 0) return true;
    CHost::Get()->MessageBox("Please enter a positive number.", "Vistaloom", EMessageIcon::Warning,
                             EMessageButtons::OK);
    m_pFields[bad]->setFocus();
    m_pFields[bad]->selectAll();
    return false;
}
