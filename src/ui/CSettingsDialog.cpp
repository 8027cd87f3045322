#include "ui/CSettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/CHost.h"
#include "ui/CNumberLocale.h"

CSettingsDialog::CSettingsDialog(const QString& title, QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(title);
    setMinimumWidth(300);   // room for the title
    auto* pLayout = new QVBoxLayout(this);
    m_pGroups = new QVBoxLayout;
    pLayout->addLayout(m_pGroups);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

QGroupBox* CSettingsDialog::AddGroup(const QString& title) {
    auto* pBox = new QGroupBox(title, this);
    m_strGroup = title;
    m_pForm = new QFormLayout(pBox);
    m_pGroups->addWidget(pBox);
    return pBox;
}

QFormLayout* CSettingsDialog::CurrentForm() {
    if (!m_pForm) AddGroup(QString());
    return m_pForm;
}

QLineEdit* CSettingsDialog::AddNumber(const QString& label, int lo, int hi, int* pValue, int shown) {
    auto* pEdit = new QLineEdit(QString::number(shown), this);
    // The validator keeps out what is no number; the range is OK's to
    // check, so that a value out of it is told, never clamped.
    auto* pValidator = new QIntValidator(lo, hi, pEdit);
    pValidator->setLocale(CNumberLocale::ForFields());
    pEdit->setValidator(pValidator);
    // Named for the tests: the label, or the group's title for a field without one.
    pEdit->setObjectName(label.isEmpty() ? m_strGroup : QString(label).remove('&'));
    CurrentForm()->addRow(label, pEdit);
    m_numbers.append({pEdit, CRangeCheck(lo, hi), pValue});
    return pEdit;
}

QCheckBox* CSettingsDialog::AddCheck(const QString& label, bool* pValue) {
    auto* pBox = new QCheckBox(label, this);
    pBox->setChecked(*pValue);
    CurrentForm()->addRow(pBox);
    m_checks.append({pBox, pValue});
    return pBox;
}

QButtonGroup* CSettingsDialog::AddRadios(const QStringList& labels, int* pValue, int shown) {
    auto* pGroup = new QButtonGroup(this);
    for (int i = 0; i < labels.size(); i++) {
        auto* pButton = new QRadioButton(labels[i], this);
        pButton->setChecked(i == shown);
        pGroup->addButton(pButton, i);
        CurrentForm()->addRow(pButton);
    }
    m_radios.append({pGroup, pValue});
    return pGroup;
}

bool CSettingsDialog::AllValid() const {
    for (const CNumber& n : m_numbers) {
        int value = 0;
        std::string message;
        if (!n.check.Check(n.pEdit->text().toStdString(), value, message)) return false;
    }
    return true;
}

void CSettingsDialog::accept() {
    QList<int> values;
    for (const CNumber& n : m_numbers) {
        int value = 0;
        std::string message;
        if (!n.check.Check(n.pEdit->text().toStdString(), value, message)) {
            CHost::Get()->MessageBox(message, "Vistaloom", EMessageIcon::Warning, EMessageButtons::OK);
            n.pEdit->setFocus();
            n.pEdit->selectAll();
            return;
        }
        values.append(value);
    }
    for (int i = 0; i < m_numbers.size(); i++)
        if (m_numbers[i].pValue) *m_numbers[i].pValue = values[i];
    for (const CCheck& c : m_checks) *c.pValue = c.pBox->isChecked();
    for (const CRadios& r : m_radios)
        if (r.pValue && r.pGroup->checkedId() >= 0) *r.pValue = r.pGroup->checkedId();
    if (m_store) m_store();
    QDialog::accept();
}
