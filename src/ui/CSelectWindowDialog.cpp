/*
 * Shows the window titles as a list and reports the chosen row, which is the index into the titles
 * the caller passed in.
 */
#include "ui/CSelectWindowDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CSelectWindowDialog::CSelectWindowDialog(const QStringList& titles, int active, QWidget* pParent)
    : QDialog(pParent) {
    setWindowTitle(QStringLiteral("Select Window"));
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("windows"));
    m_pList->addItems(titles);
    // An index out of range, such as -1 for no active window, preselects nothing.
    if (active >= 0 && active < titles.size()) m_pList->setCurrentRow(active);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("&Select Window:"), this));
    pLayout->addWidget(m_pList);
    pLayout->addWidget(pButtons);
}

// The row is reported whether the dialog was accepted or cancelled, so the caller has to check the
// result of exec first.
int CSelectWindowDialog::Chosen() const { return m_pList->currentRow(); }
