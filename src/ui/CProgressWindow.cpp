/*
 * Shows the progress of an operation in a small window of fixed size, laid out by hand. Place
 * chooses the owner, the height and the position, and Dismiss hides the window and returns it to
 * its home parent. A new title arrives through changeEvent and may change the width. Sizes are set
 * through Lay, so that the bar and the label follow the window.
 */
#include "ui/CProgressWindow.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>

namespace {
constexpr int kWidth = 360, kMaxWidth = 760, kMargin = 8, kBarHeight = 16, kTextTop = 30, kTextHeight = 16;
// Room in the title bar beside the title: the window's icon and buttons.
constexpr int kTitleBarRoom = 150;
}  // namespace

CProgressWindow::CProgressWindow(QWidget* pParent)
    : QWidget(pParent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_pHome(pParent) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_pBar = new QProgressBar(this);
    m_pBar->setRange(0, 1000);
    m_pBar->setTextVisible(false);
    m_pText = new QLabel(QStringLiteral("Press ESC to cancel"), this);
    m_pText->setAlignment(Qt::AlignCenter);
    Lay(kWidth, kTextTop + kTextHeight + 10);
}

void CProgressWindow::Lay(int width, int height) {
    m_pBar->setGeometry(kMargin, kMargin, width - 2 * kMargin, kBarHeight);
    m_pText->setGeometry(kMargin, kTextTop, width - 2 * kMargin, kTextHeight);
    setFixedSize(width, height);
}

void CProgressWindow::changeEvent(QEvent* pEvent) {
    QWidget::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowTitleChange) FitTitle();
}

void CProgressWindow::FitTitle() {
    QFont bold = font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(windowTitle()) + kTitleBarRoom;
    // A title needing 300 pixels gives 300 + 150 = 450; one needing 100 gives 250, which is raised
    // to 360.
    const int width = std::clamp(title, kWidth, kMaxWidth);
    if (width == this->width()) return;
    // Read before Lay changes the width, so that a visible window grows to both sides: going from
    // 360 to 450 at x = 100, the centre is 280 and the new x is 55.
    const int centre = x() + this->width() / 2;
    Lay(width, height());
    if (isVisible()) move(centre - width / 2, y());
}

void CProgressWindow::SetPos(int pos) { m_pBar->setValue(pos); }
int CProgressWindow::GetPos() const { return m_pBar->value(); }
void CProgressWindow::SetText(const QString& text) { m_pText->setText(text); }
QString CProgressWindow::GetText() const { return m_pText->text(); }

void CProgressWindow::Place(bool bShowEscapeLine) {
    // The dialog that started the operation owns it while one is open.
    QWidget* pOwner = QApplication::activeModalWidget();
    if (!pOwner) pOwner = m_pHome;
    // The flags are passed again because setParent would otherwise clear them and make this a
    // child inside the owner. Changing the parent also hides the window, and Place does not show
    // it again.
    if (pOwner != parentWidget()) setParent(pOwner, windowFlags());
    m_pText->setVisible(bShowEscapeLine);
    // The height is 30 + 16 + 10 = 56 with the Escape line and 8 + 16 + 10 = 34 without it.
    Lay(width(), (bShowEscapeLine ? kTextTop + kTextHeight : kMargin + kBarHeight) + 10);
    // With neither a dialog nor a home window there is nothing to centre on, and the position
    // stays.
    if (!pOwner) return;
    QWidget* pClient = pOwner;
    if (auto* pMain = qobject_cast<QMainWindow*>(pOwner); pMain && pMain->centralWidget())
        pClient = pMain->centralWidget();
    const QRect client(pClient->mapToGlobal(QPoint(0, 0)), pClient->size());
    const QPoint centre(client.left() + client.width() / 2, client.top() + client.height() / 4);
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void CProgressWindow::Dismiss() {
    hide();
    if (parentWidget() != m_pHome) setParent(m_pHome, windowFlags());
}
