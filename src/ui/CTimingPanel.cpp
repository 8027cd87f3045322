/*
 * Shows the seconds in g_timing as one read-only field per category, and clears them on request.
 * Get makes the single shared panel and Existing returns it or null, so code that only reports a
 * change needn't create one. Refresh copies the whole record into the fields and, if the panel is
 * visible, paints before returning.
 */
#include "ui/CTimingPanel.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "project/CTimingRecord.h"

namespace {
// Becomes null by itself when the panel is destroyed, for instance with its parent, and Get then
// makes a new one.
QPointer<CTimingPanel> g_pPanel;
}  // namespace

CTimingPanel::CTimingPanel(QWidget* pParent) : QDialog(pParent, Qt::Tool) {
    setWindowTitle(QStringLiteral("Timing"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* pForm = new QFormLayout;
    // m_pValues has 15 places, so kCount must not exceed that.
    for (int i = 0; i < CTimingRecord::kCount; i++) {
        m_pValues[i] = new QLineEdit;
        m_pValues[i]->setReadOnly(true);
        m_pValues[i]->setFocusPolicy(Qt::NoFocus);
        // Room for the 15 digits of a value such as 12.3456789012345.
        m_pValues[i]->setMinimumWidth(m_pValues[i]->fontMetrics().horizontalAdvance(QStringLiteral("00.0000000000000000")));
        pForm->addRow(QString::fromLatin1(CTimingRecord::s_names[i]), m_pValues[i]);
    }
    auto* pReset = new QPushButton(QStringLiteral("Reset"));
    pReset->setObjectName(QStringLiteral("reset"));
    connect(pReset, &QPushButton::clicked, this, [this] { OnReset(); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pReset);
    Refresh();
}

CTimingPanel* CTimingPanel::Get(QWidget* pParent) {
    if (!g_pPanel) g_pPanel = new CTimingPanel(pParent);
    return g_pPanel;
}

CTimingPanel* CTimingPanel::Existing() { return g_pPanel; }

void CTimingPanel::ShowInactive() {
    show();
    raise();
    // Comes after show, since Refresh paints at once only when the panel is visible.
    Refresh();
}

QString CTimingPanel::Value(int category) const { return m_pValues[category]->text(); }

void CTimingPanel::Refresh() {
    for (int i = 0; i < CTimingRecord::kCount; i++) {
        char text[40];
        // Up to 15 significant digits without trailing zeros: 0.25 shows as "0.25".
        std::snprintf(text, sizeof text, "%.15g", g_timing.m_dSeconds[i]);
        m_pValues[i]->setText(QString::fromLatin1(text));
        m_pValues[i]->setCursorPosition(0);   // a value too long for its field shows its leading digits
    }
    // The message loop may be busy with a long operation: paint now.
    if (isVisible()) repaint();
}

void CTimingPanel::OnReset() {
    ResetTimers();
    Refresh();
}

void CTimingPanel::paintEvent(QPaintEvent* pEvent) {
    m_nRepaints++;
    QDialog::paintEvent(pEvent);
}
