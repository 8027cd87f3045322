#include "ui/CHistogramDialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QPointer>

#include "project/CPanoramaDoc.h"
#include "ui/CBusyGate.h"
#include "ui/CColorToolDialog.h"

namespace {

// The drawing area, 10 pixels in from the window's left edge as in the
// panel's layout (200 units wide at 5 from the edge): the pointer's place
// over the window is measured against the area's width.
constexpr int kMargin = 10, kAreaWidth = 400, kAreaHeight = 300;

QPointer<CHistogramDialog> g_pPanel;

}  // namespace

// The application's colour tool panel as the histogram's editor of the correction.
class CHistogramDialog::CColorToolLink : public CCorrectionEditor {
public:
    const CColorCorrection* GetCorrection() const override { return m_pPanel->GetCorrection(); }
    void SetFromCorrection(const CColorCorrection* pCorrection, bool bFinal) override {
        m_pPanel->SetFromCorrection(pCorrection, bFinal);
    }
    QPointer<CColorToolDialog> m_pPanel;
};

// Paints the panel's picture over white; its mouse input is the window's.
class CHistogramDialog::CArea : public QWidget {
public:
    CArea(CHistogramDialog* pPanel, QWidget* pParent) : QWidget(pParent), m_pPanel(pPanel) {
        setFixedSize(kAreaWidth, kAreaHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        static const QColor pens[3] = {QColor(0, 0, 255), QColor(0, 160, 0), QColor(255, 0, 0)};
        for (const CHistogramPanel::CPolyline& line : m_pPanel->Picture()) {
            QPolygon polygon;
            for (const CPoint& p : line.points) polygon << QPoint(p.x, p.y);
            painter.setPen(QPen(pens[line.channel], 1));
            painter.drawPolyline(polygon);
        }
    }

private:
    CHistogramDialog* m_pPanel;
};

CHistogramDialog::CHistogramDialog(QWidget* pParent)
    : CToolPanel(QStringLiteral("Histogram"), pParent), m_pColorTool(std::make_unique<CColorToolLink>()) {
    m_pArea = new CArea(this, this);
    SetAreaSize(kAreaWidth, kAreaHeight);

    auto* pRadios = new QHBoxLayout;
    auto* pGroup = new QButtonGroup(this);
    const QString names[2] = {QStringLiteral("&Uncorrected"), QStringLiteral("&Corrected")};
    for (int i = 0; i < 2; i++) {
        m_pRadios[i] = new QRadioButton(names[i]);
        pGroup->addButton(m_pRadios[i], i);
        pRadios->addWidget(m_pRadios[i]);
    }
    m_pRadios[0]->setChecked(true);
    pRadios->addStretch();
    connect(pGroup, &QButtonGroup::idClicked, this, [this](int id) { OnChooseSet(id); });

    auto* pButtons = new QHBoxLayout;
    const struct {
        const char* text;
        void (CHistogramPanel::*handler)();
    } buttons[] = {{"Set &black", &CHistogramPanel::OnSetBlack},
                   {"Set &gray", &CHistogramPanel::OnSetGray},
                   {"Set &white", &CHistogramPanel::OnSetWhite}};
    for (const auto& b : buttons) {
        auto* pButton = new QPushButton(QString::fromLatin1(b.text));
        pButton->setAutoDefault(false);
        pButton->setFocusPolicy(Qt::NoFocus);
        const auto handler = b.handler;
        connect(pButton, &QPushButton::clicked, this, [this, handler] {
            CBusyGate::CGuard busy;
            (this->*handler)();
        });
        pButtons->addWidget(pButton);
    }

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    pLayout->addWidget(m_pArea);
    pLayout->addLayout(pRadios);
    pLayout->addLayout(pButtons);
    g_pPanel = this;
}

CHistogramDialog::~CHistogramDialog() = default;

CHistogramDialog* CHistogramDialog::Existing() { return g_pPanel; }

void CHistogramDialog::RefreshExisting() {
    if (!g_pPanel) return;
    CBusyGate::CGuard busy;
    g_pPanel->Refresh();
}

void CHistogramDialog::OnDocumentModified(CDocument* pDoc) {
    if (g_pPanel && g_pPanel->IsShown() && static_cast<CDocument*>(g_pPanel->GetDocument()) == pDoc)
        g_pPanel->PostRefresh();
}

// A view other than the current one is measured when it is stored; the
// same view again is measured too, as its pictures may have changed.
void CHistogramDialog::Bind(CPanoramaDoc* pDoc, const CPanelView& view) {
    SetDocument(pDoc);
    // Bound with the colour tool panel to the same view: without one, the
    // buttons and the mouse change nothing.
    m_pColorTool->m_pPanel = CColorToolDialog::Existing();
    SetEditor(m_pColorTool->m_pPanel ? m_pColorTool.get() : nullptr);
    CBusyGate::CGuard busy;
    const int before = m_nRefreshes;
    if (view.pPane) SetView(view.pPane);
    else if (view.pStrip) SetView(view.pStrip);
    else SetView(nullptr);
    if (m_nRefreshes == before) Refresh();
}


// Measuring inside the command that modified the project could compute
// images it is still changing: once it has ended, one refresh for all.
void CHistogramDialog::PostRefresh() {
    if (m_bRefreshPosted) return;
    m_bRefreshPosted = true;
    CBusyGate::Get().Post(this, [this] {
        m_bRefreshPosted = false;
        CBusyGate::CGuard busy;
        Refresh();
    });
}

void CHistogramDialog::RedrawNow() {
    for (QRadioButton* p : m_pRadios) p->setVisible(m_bRadiosVisible);
    m_pRadios[m_nCorrected]->setChecked(true);
    if (m_pArea->isVisible()) m_pArea->repaint();
}

void CHistogramDialog::showEvent(QShowEvent* pEvent) {
    {
        CBusyGate::CGuard busy;
        OnShow(true);
    }
    CToolPanel::showEvent(pEvent);
}

void CHistogramDialog::hideEvent(QHideEvent* pEvent) {
    OnShow(false);
    CToolPanel::hideEvent(pEvent);
}

unsigned CHistogramDialog::Buttons(const QMouseEvent* pEvent) {
    return (pEvent->buttons() & Qt::LeftButton ? MK_LBUTTON : 0u) |
           (pEvent->buttons() & Qt::RightButton ? MK_RBUTTON : 0u);
}

void CHistogramDialog::mousePressEvent(QMouseEvent* pEvent) {
    CBusyGate::CGuard busy;
    OnButtonDown(Buttons(pEvent), int(pEvent->position().x()));
}

void CHistogramDialog::mouseMoveEvent(QMouseEvent* pEvent) {
    CBusyGate::CGuard busy;
    OnMouseMove(Buttons(pEvent), int(pEvent->position().x()));
}

void CHistogramDialog::mouseReleaseEvent(QMouseEvent* pEvent) {
    CBusyGate::CGuard busy;
    OnButtonUp(Buttons(pEvent), int(pEvent->position().x()));
}

QWidget* CHistogramDialog::DrawingArea() const { return m_pArea; }
