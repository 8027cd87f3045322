/*
 * Puts Qt controls on the colour tool's panel logic. Signals from sliders, fields, check boxes and
 * wheels go to the On... handlers, and ShowControls writes the current values back without setting
 * those handlers off again. Fields and sliders sit in arrays indexed by control number, which
 * AddRow fills and ShowControls relies on being complete.
 */
#include "ui/CColorToolDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/CColorWheelWidget.h"

namespace {
// A QPointer turns null when the panel is destroyed, so Existing never returns a dangling pointer.
QPointer<CColorToolDialog> g_pPanel;
}  // namespace

CColorToolDialog::CQtTimer::CQtTimer(CColorToolDialog* pPanel) {
    m_timer.setSingleShot(true);
    // With pPanel as context the connection ends when the panel does.
    QObject::connect(&m_timer, &QTimer::timeout, pPanel, [pPanel] { pPanel->OnTimer(); });
}

CColorToolDialog::CColorToolDialog(QWidget* pParent)
    : CToolPanel(QStringLiteral("Color tool"), pParent), m_timer(this) {
    setObjectName(QStringLiteral("colorTool"));
    SetTimer(&m_timer);
    auto* pGrid = new QGridLayout(this);
    pGrid->setHorizontalSpacing(6);
    pGrid->setVerticalSpacing(2);
    const char* const labels[3][3] = {{"&White level", "Color", "Balance"},
                                      {"&Midrange", "Color", "Balance"},
                                      {"&Black level", "Color", "Balance"}};
    // The enum values double as indexes into labels, so groups and rows must run from 0 to 2. Each
    // group takes four grid rows: group 1 has its controls in rows 4 to 6, its wheel beside them,
    // and a gap in row 7.
    for (int g = kWhite; g <= kBlack; g++) {
        for (int r = kLevel; r <= kBalance; r++) AddRow(pGrid, g * 4 + r, labels[g][r], Control(g, r));
        m_pWheels[g] = new CColorWheelWidget(Wheel(g));
        m_pWheels[g]->setFixedSize(m_pWheels[g]->sizeHint());
        m_pWheels[g]->m_onNotify = [this, g](CColorWheel::ENotify code) { OnWheel(g, code); };
        pGrid->addWidget(m_pWheels[g], g * 4, 3, 3, 1, Qt::AlignCenter);
        pGrid->setRowMinimumHeight(g * 4 + 3, 8);
    }
    AddRow(pGrid, 12, "&Saturation", kSaturation);
    m_pNegative = new QCheckBox(QStringLiteral("&Negative"));
    m_pMonochrome = new QCheckBox(QStringLiteral("Mono&chrome"));
    // clicked is emitted for the user's clicks but not for setChecked, so ShowControls can set the
    // boxes without a signal blocker.
    connect(m_pNegative, &QCheckBox::clicked, this, [this](bool b) { OnNegativeClicked(b); });
    connect(m_pMonochrome, &QCheckBox::clicked, this, [this](bool b) { OnMonochromeClicked(b); });
    auto* pChecks = new QVBoxLayout;
    pChecks->addWidget(m_pNegative);
    pChecks->addWidget(m_pMonochrome);
    pGrid->addLayout(pChecks, 12, 3, 2, 1, Qt::AlignLeft);
    ShowControls();
    g_pPanel = this;
}

CColorToolDialog::~CColorToolDialog() {
    // Withdraws the timer's address before the member m_timer is destroyed.
    SetTimer(nullptr);
    // The controls go after the model: what they signal on the way (a field
    // losing the focus) must not reach it.
    for (QWidget* p : findChildren<QWidget*>()) QObject::disconnect(p, nullptr, this, nullptr);
}

CColorToolDialog* CColorToolDialog::Existing() { return g_pPanel; }

void CColorToolDialog::AddRow(QGridLayout* pGrid, int row, const char* label, int control) {
    auto* pLabel = new QLabel(QString::fromLatin1(label));
    auto* pField = new QLineEdit;
    pField->setFixedWidth(48);
    // The number keeps repeated labels apart: "Color" for control 4 becomes "Color4".
    pField->setObjectName(QString::fromLatin1(label).remove('&') + QString::number(control));
    // The buddy makes the label's & shortcut put the focus in the field.
    pLabel->setBuddy(pField);
    auto* pSlider = new QSlider(Qt::Horizontal);
    // Set before connecting, because a new range can shift the value and emit valueChanged while
    // the panel is half built.
    pSlider->setRange(Lowest(control), Highest(control));
    pSlider->setMinimumWidth(130);
    connect(pSlider, &QSlider::valueChanged, this,
            [this, control, pSlider](int v) { OnSliderMoved(control, v, pSlider->isSliderDown()); });
    connect(pSlider, &QSlider::sliderReleased, this, [this, control] { OnSliderReleased(control); });
    // textEdited reports typing but not setText, so a refresh is not taken for an edit.
    connect(pField, &QLineEdit::textEdited, this,
            [this, control](const QString& s) { OnFieldEdited(control, s.toStdString()); });
    connect(pField, &QLineEdit::editingFinished, this, [this, control] { OnFieldDone(control); });
    pGrid->addWidget(pLabel, row, 0);
    pGrid->addWidget(pField, row, 1);
    pGrid->addWidget(pSlider, row, 2);
    m_pFields[control] = pField;
    m_pSliders[control] = pSlider;
}

void CColorToolDialog::Bind(CPanoramaDoc* pDoc, const CPanelView& view) {
    SetDocument(pDoc);
    SetView(view);
}

void CColorToolDialog::ShowControls() {
    // The box is created after the last AddRow, so once it exists both arrays are full.
    if (!m_pNegative) return;   // still being made
    for (int c = 0; c < kControlCount; c++) {
        const QSignalBlocker blockSlider(m_pSliders[c]), blockField(m_pFields[c]);
        m_pSliders[c]->setValue(Position(c));
        const QString text = QString::fromStdString(FieldText(c));
        // setText moves the cursor to the end; skipping equal text leaves the user's place in the
        // field alone.
        if (m_pFields[c]->text() != text) m_pFields[c]->setText(text);
    }
    m_pNegative->setChecked(IsNegative());
    m_pMonochrome->setChecked(IsMonochrome());
    for (CColorWheelWidget* p : m_pWheels) p->update();
}

// Enter and Escape return here, so QDialog's own accept and reject handling of these keys does not
// run.
void CColorToolDialog::keyPressEvent(QKeyEvent* pEvent) {
    switch (pEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: OnOK(); return;
        case Qt::Key_Escape: OnCancel(); return;
        default: QDialog::keyPressEvent(pEvent);
    }
}

// A visible panel closes only if OnOK succeeds; a hidden one closes without applying again.
void CColorToolDialog::closeEvent(QCloseEvent* pEvent) {
    // The close box applies like Enter; a field that is no number keeps it open.
    if (!isVisible() || OnOK())
        QDialog::closeEvent(pEvent);
    else
        pEvent->ignore();
}
