/*
 * Builds a settings dialog piece by piece and carries its values back to their owners on OK. Each
 * Add method for a control puts it in the current group, shows a starting value and records it
 * with a raw pointer to its setting, so the settings must outlive the dialog. The code here writes
 * through those pointers only in StoreNumbers and accept. accept takes the number fields first, as
 * they alone can be refused, then the check boxes, the radio buttons, the store hook and the
 * closing.
 */
#include "ui/CSettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>
#include <limits>

#include "platform/CHost.h"
#include "ui/CNumberLocale.h"

CSettingsDialog::CSettingsDialog(const QString& title, QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(title);
    setMinimumWidth(300);   // room for the title
    auto* pLayout = new QVBoxLayout(this);
    // The groups have a layout of their own above the buttons, so one added later still lands
    // above OK and Cancel.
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
    // A control added before the first AddGroup gets an untitled group, so callers never see a
    // null form.
    if (!m_pForm) AddGroup(QString());
    return m_pForm;
}

// asprintf ignores the locale: 1.5 gives "1.50" with a point whatever the user's language.
QString CSettingsDialog::Shown(double v) { return QString::asprintf("%.2f", v); }

QLineEdit* CSettingsDialog::AddField(const QString& label, const QString& text, QValidator* pValidator,
                                     QWidget* pBeside) {
    auto* pEdit = new QLineEdit(text, this);
    // The validator keeps out what is no number, whatever its size: the
    // range is OK's to check, so that a value out of it is told, never
    // clamped or refused key by key.
    pValidator->setParent(pEdit);
    pValidator->setLocale(CNumberLocale::ForFields());
    pEdit->setValidator(pValidator);
    // Named for the tests: the label, or the group's title for a field without one.
    pEdit->setObjectName(label.isEmpty() ? m_strGroup : QString(label).remove('&'));
    if (!pBeside) {
        CurrentForm()->addRow(label, pEdit);
        return pEdit;
    }
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(pEdit);
    pRow->addWidget(pBeside);
    CurrentForm()->addRow(label, pRow);
    return pEdit;
}

// A range of 1 to 100 gives a validator from 0 to INT_MAX: 500 can be typed and is left for OK to
// refuse, but a minus sign can't. A range from -5 lets the sign in.
QLineEdit* CSettingsDialog::AddNumber(const QString& label, int lo, int hi, int* pValue, int shown) {
    // A sign only where the range has room for one.
    auto* pValidator = new QIntValidator(lo >= 0 ? 0 : INT_MIN, INT_MAX, nullptr);
    QLineEdit* pEdit = AddField(label, QString::number(shown), pValidator, nullptr);
    m_numbers.append({pEdit, CRangeCheck(lo, hi), pValue, nullptr});
    return pEdit;
}

// pValue is read at once for the text shown, so unlike AddNumber's it must not be null.
QLineEdit* CSettingsDialog::AddReal(const QString& label, const CRangeCheck& check, double* pValue,
                                    QWidget* pBeside) {
    // Any number of decimals may be typed; the field shows two.
    const double huge = std::numeric_limits<double>::max();
    auto* pValidator = new QDoubleValidator(check.Lo() >= 0 ? 0 : -huge, huge, 1000, nullptr);
    pValidator->setNotation(QDoubleValidator::StandardNotation);
    QLineEdit* pEdit = AddField(label, QString(), pValidator, pBeside);
    m_numbers.append({pEdit, check, nullptr, pValue});
    pEdit->setText(Shown(*pValue));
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
    // The button group makes the choice exclusive among these buttons only, so two sets of radios
    // can stand in one group box.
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

// The check's kind picks which output is filled; the other keeps what the caller put there, which
// is why callers start both at zero.
bool CSettingsDialog::Read(const CNumber& n, int& value, double& real, std::string& message) {
    const std::string text = n.pEdit->text().toStdString();
    return n.check.IsReal() ? n.check.Check(text, real, message) : n.check.Check(text, value, message);
}

bool CSettingsDialog::AllValid() const {
    for (const CNumber& n : m_numbers) {
        int value = 0;
        double real = 0;
        std::string message;
        if (!Read(n, value, real, message)) return false;
    }
    return true;
}

void CSettingsDialog::Refuse(QLineEdit* pEdit, const std::string& message) {
    CHost::Get()->MessageBox(message, "Vistaloom", EMessageIcon::Warning, EMessageButtons::OK);
    pEdit->setFocus();
    pEdit->selectAll();
}

bool CSettingsDialog::StoreNumbers() {
    // Both lists get an entry for each field, used or not, so that index i means the same field
    // here and in m_numbers.
    QList<int> values;
    QList<double> reals;
    for (const CNumber& n : m_numbers) {
        int value = 0;
        double real = 0;
        std::string message;
        if (!Read(n, value, real, message)) {
            Refuse(n.pEdit, message);
            return false;
        }
        values.append(value);
        reals.append(real);
    }
    // Reached only when every field has passed: a refusal in the third field leaves the first two
    // settings untouched as well.
    for (int i = 0; i < m_numbers.size(); i++) {
        if (m_numbers[i].pValue) *m_numbers[i].pValue = values[i];
        if (m_numbers[i].pReal) *m_numbers[i].pReal = reals[i];
    }
    return true;
}

void CSettingsDialog::ShowNumbers() {
    for (const CNumber& n : m_numbers) {
        if (n.pValue) n.pEdit->setText(QString::number(*n.pValue));
        if (n.pReal) n.pEdit->setText(Shown(*n.pReal));
    }
}

void CSettingsDialog::accept() {
    if (!StoreNumbers()) return;
    for (const CCheck& c : m_checks) *c.pValue = c.pBox->isChecked();
    // checkedId is -1 while no button is chosen, as when the index shown was outside the labels;
    // the setting then keeps its value.
    for (const CRadios& r : m_radios)
        if (r.pValue && r.pGroup->checkedId() >= 0) *r.pValue = r.pGroup->checkedId();
    if (m_store) m_store();
    QDialog::accept();
}
