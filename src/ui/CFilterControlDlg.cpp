/*
 * Puts a CFilterPanel on the screen as a tool window with a grid of 5 by 5 cells, type buttons, a
 * slider and shape boxes. Each user action goes to m_panel first, and Show then copies the panel's
 * whole state back into the widgets, since one change may affect others. The widgets therefore
 * hold no state of their own, and Show must not set off the handlers again. Enter asks the project
 * window that contains the view to approve.
 */
#include "ui/CFilterControlDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "image/decorations/CPanoramaView.h"
#include "ui/CProjectWindow.h"

namespace {
// Becomes null by itself when the dialog is destroyed, for example along with its parent, so Get
// can then make a new one.
QPointer<CFilterControlDlg> g_pPanel;
}  // namespace

CFilterControlDlg::CFilterControlDlg(QWidget* pParent) : QDialog(pParent, Qt::Tool) {
    setWindowTitle(QStringLiteral("Filter control"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* pKernel = new QGroupBox(QStringLiteral("Filter kernel"));
    auto* pGrid = new QGridLayout(pKernel);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            auto* pCell = new QLineEdit;
            pCell->setObjectName(QStringLiteral("cell%1%2").arg(r).arg(c));
            pCell->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("-00.000")) + 12);
            pCell->setAlignment(Qt::AlignRight);
            // The free kernel's outer ring keeps its place while hidden.
            QSizePolicy policy = pCell->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            pCell->setSizePolicy(policy);
            // A cell counts once the user has finished it (Enter or leaving it).
            connect(pCell, &QLineEdit::editingFinished, this, [this, r, c] {
                const std::string text = m_pCells[r][c]->text().toStdString();
                // editingFinished also comes when the user merely leaves a cell. Without this
                // comparison, passing through a cell would count as an edit.
                if (text == m_panel.CellText(r, c)) return;
                m_panel.OnCellChanged(r, c, text);
                Show();
            });
            m_pCells[r][c] = pCell;
            pGrid->addWidget(pCell, r, c);
        }

    auto* pTypeBox = new QGroupBox(QStringLiteral("Filter type"));
    auto* pTypeLayout = new QVBoxLayout(pTypeBox);
    m_pTypes = new QButtonGroup(this);
    const char* const types[3] = {"&3 x 3", "&5 x 5", "&Sharpen"};
    for (int i = 0; i < 3; i++) {
        auto* pButton = new QRadioButton(QString::fromLatin1(types[i]));
        // The id is the type number: idClicked hands it to OnTypeChosen, and Show finds the button
        // by m_nType.
        m_pTypes->addButton(pButton, i);
        pTypeLayout->addWidget(pButton);
    }
    // idClicked reports only clicks, so the setChecked call in Show does not lead back here.
    connect(m_pTypes, &QButtonGroup::idClicked, this, [this](int type) {
        m_panel.OnTypeChosen(type);
        Show();
    });
    m_pSlider = new QSlider(Qt::Horizontal);
    m_pSlider->setObjectName(QStringLiteral("amount"));
    m_pSlider->setRange(0, 300);
    m_pSlider->setPageStep(10);
    // While dragging and on release alike.
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) {
        m_panel.OnSliderMoved(position);
        Show();
    });
    pTypeLayout->addWidget(m_pSlider);

    auto* pShapeBox = new QGroupBox(QStringLiteral("Filter shape"));
    auto* pShapeLayout = new QVBoxLayout(pShapeBox);
    const char* const checks[5] = {"&Horizontally symmetric", "&Vertically symmetric", "&Circularly symmetric",
                                   "Se&parable", "&Normalize"};
    using Handler = void (CFilterPanel::*)(bool);
    // The order must match the labels above and the rows of states in Show, because the index
    // alone ties a box to its handler and its state.
    const Handler handlers[5] = {&CFilterPanel::OnHorizontalClicked, &CFilterPanel::OnVerticalClicked,
                                 &CFilterPanel::OnCircularClicked, &CFilterPanel::OnSeparableClicked,
                                 &CFilterPanel::OnNormalizeClicked};
    for (int i = 0; i < 5; i++) {
        m_pChecks[i] = new QCheckBox(QString::fromLatin1(checks[i]));
        const Handler handler = handlers[i];
        connect(m_pChecks[i], &QCheckBox::clicked, this, [this, handler](bool bChecked) {
            (m_panel.*handler)(bChecked);
            Show();
        });
        // The boxes before kNormalize belong to the shape group; that one is added below the group
        // further down.
        if (i < kNormalize) pShapeLayout->addWidget(m_pChecks[i]);
    }

    auto* pSide = new QVBoxLayout;
    pSide->addWidget(pTypeBox);
    pSide->addWidget(pShapeBox);
    pSide->addWidget(m_pChecks[kNormalize]);
    pSide->addStretch();
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(pKernel, 0, Qt::AlignTop);
    pLayout->addLayout(pSide);
    // Fills the widgets from the panel's initial state. It does not open the window, which is left
    // to ShowInactive.
    Show();
}

CFilterControlDlg* CFilterControlDlg::Get(QWidget* pParent) {
    // The parent counts only when the dialog is created; later calls return the existing one
    // whatever they pass.
    if (!g_pPanel) g_pPanel = new CFilterControlDlg(pParent);
    return g_pPanel;
}

CFilterControlDlg* CFilterControlDlg::Existing() { return g_pPanel; }

QAbstractButton* CFilterControlDlg::TypeButton(int type) const { return m_pTypes->button(type); }

void CFilterControlDlg::SetView(CPanoramaView* pView) {
    // Setting the same view again leaves the panel's state and the cells' text untouched.
    if (pView == m_panel.GetView()) return;
    m_panel.SetView(pView);
    Show();
}

void CFilterControlDlg::ShowInactive() {
    // First shown near the main window's right edge, clear of the image's left part.
    if (!m_bPlaced && parentWidget()) {
        adjustSize();
        const QRect frame = parentWidget()->window()->geometry();
        // With a main window from x = 0 to 1279 and a dialog 400 wide, the left edge lands at 1279
        // - 400 - 30 = 849. m_bPlaced keeps later calls from moving a window the user has placed.
        move(frame.right() - width() - 30, frame.top() + 140);
        m_bPlaced = true;
    }
    show();
    raise();
}

void CFilterControlDlg::Show() {
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            QLineEdit* pCell = m_pCells[r][c];
            // Hiding or disabling the cell with the focus makes it lose the focus and emit
            // editingFinished. Blocked, that cannot reach the panel halfway through this loop.
            const QSignalBlocker block(pCell);
            pCell->setText(QString::fromStdString(m_panel.CellText(r, c)));
            pCell->setVisible(m_panel.IsCellVisible(r, c));
            pCell->setEnabled(m_panel.IsCellEditable(r, c));
        }
    if (QAbstractButton* p = m_pTypes->button(m_panel.m_nType)) p->setChecked(true);
    {
        // setValue emits valueChanged, which would report the panel's own value back as a user's
        // move and call Show again.
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(m_panel.m_nSlider);
    }
    m_pSlider->setEnabled(m_panel.m_bSliderEnabled);
    const bool states[5][2] = {{m_panel.m_bHorizontal, m_panel.m_bHorizontalEnabled},
                               {m_panel.m_bVertical, m_panel.m_bVerticalEnabled},
                               {m_panel.m_bCircular, m_panel.m_bCircularEnabled},
                               {m_panel.m_bSeparable, m_panel.m_bSeparableEnabled},
                               {m_panel.m_bNormalize, m_panel.m_bNormalizeEnabled}};
    for (int i = 0; i < 5; i++) {
        // The handlers listen to clicked, which setChecked does not emit, so no blocker is needed
        // here.
        m_pChecks[i]->setChecked(states[i][0]);
        m_pChecks[i]->setEnabled(states[i][1]);
    }
}

void CFilterControlDlg::keyPressEvent(QKeyEvent* pEvent) {
    // A cell being edited handles the key first and emits editingFinished, so its text has reached
    // the panel before OnEnter runs. Returning here keeps QDialog from pressing a default button.
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        OnEnter();
        return;
    }
    QDialog::keyPressEvent(pEvent);   // Escape hides
}

void CFilterControlDlg::OnEnter() {
    // When the panel refuses, the dialog stays open and nothing is approved.
    if (!m_panel.OnOK()) return;
    // The project window that holds the panel's view approves, after this key.
    auto* pWidget = dynamic_cast<QWidget*>(m_panel.GetView());
    for (; pWidget; pWidget = pWidget->parentWidget())
        if (auto* pWindow = dynamic_cast<CProjectWindow*>(pWidget)) {
            pWindow->RequestApprove();
            break;
        }
    hide();
}
