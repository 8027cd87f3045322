#pragma once
#include <QDialog>
#include <QList>
#include <functional>

#include "platform/CRangeCheck.h"

class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QValidator;
class QVBoxLayout;

// A settings dialog made of groups of number fields, check boxes and radio
// buttons, each bound to a project setting. The number fields take digits
// only (and a point in a real one); OK checks their ranges in order and, at
// the first refused one, shows its message, focuses it and stays open. Only
// when every field passes are the settings stored (all of them, then the
// store hook).
class CSettingsDialog : public QDialog {
public:
    CSettingsDialog(const QString& title, QWidget* pParent);

    // Starts a group: the controls added next go into it.
    QGroupBox* AddGroup(const QString& title);
    // Named after its label without "&" (the group's title without a label).
    // pValue null: checked on OK but stored by the store hook.
    QLineEdit* AddNumber(const QString& label, int lo, int hi, int* pValue, int shown);
    QLineEdit* AddNumber(const QString& label, int lo, int hi, int* pValue) {
        return AddNumber(label, lo, hi, pValue, *pValue);
    }
    // A real number field, shown with two decimals; pBeside (a button) goes
    // to its right.
    QLineEdit* AddReal(const QString& label, const CRangeCheck& check, double* pValue, QWidget* pBeside = nullptr);
    QCheckBox* AddCheck(const QString& label, bool* pValue);
    // The buttons' ids are their indices; pValue null as for a number.
    QButtonGroup* AddRadios(const QStringList& labels, int* pValue, int shown);
    // Runs after the settings are stored, before the dialog closes.
    void SetStore(std::function<void()> fn) { m_store = std::move(fn); }

    // Whether every number field passes its check (nothing is told).
    bool AllValid() const;
    // Reads every number field into its value; at the first refused one
    // nothing is stored and the user is told as on OK (false).
    bool StoreNumbers();
    // Shows the values of the number fields that have one.
    void ShowNumbers();
    // Tells the user why a field's text was refused and puts the focus there.
    static void Refuse(QLineEdit* pEdit, const std::string& message);

    void accept() override;

private:
    struct CNumber {
        QLineEdit* pEdit;
        CRangeCheck check;
        int* pValue;
        double* pReal;
    };
    struct CCheck {
        QCheckBox* pBox;
        bool* pValue;
    };
    struct CRadios {
        QButtonGroup* pGroup;
        int* pValue;
    };

    QFormLayout* CurrentForm();
    static bool Read(const CNumber& n, int& value, double& real, std::string& message);
    static QString Shown(double v);   // as the engine formats it, "%.2f"
    QLineEdit* AddField(const QString& label, const QString& text, QValidator* pValidator, QWidget* pBeside);

    QVBoxLayout* m_pGroups;
    QFormLayout* m_pForm = nullptr;
    QString m_strGroup;
    QList<CNumber> m_numbers;
    QList<CCheck> m_checks;
    QList<CRadios> m_radios;
    std::function<void()> m_store;
};
