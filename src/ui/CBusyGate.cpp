#include "ui/CBusyGate.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include "platform/CHost.h"
#include "project/CVistaloomApp.h"

namespace {
constexpr double kPumpInterval = 0.040;

double Seconds() {
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.nsecsElapsed() * 1e-9;
}

bool OperationRuns() { return CHost::Get()->ProgressIsVisible(); }
}  // namespace

CBusyGate& CBusyGate::Get() {
    static CBusyGate* s_pGate = new CBusyGate;   // lives as long as the application
    return *s_pGate;
}

CBusyGate::CBusyGate() {
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { Idle(); });
}

CBusyGate::CGuard::CGuard() { Get().Enter(); }
CBusyGate::CGuard::~CGuard() { Get().Leave(); }

void CBusyGate::Enter() {
    m_startModals.push_back(QApplication::activeModalWidget());
    // Each command starts with no request left over from the last one.
    if (m_nDepth++ == 0 && !OperationRuns()) {
        CVistaloomApp::Get()->OnIdle(0);
        m_bEscape = false;
    }
}

void CBusyGate::Leave() {
    const QPointer<QWidget> pStartModal = m_startModals.back();
    m_startModals.pop_back();
    --m_nDepth;
    if (OperationRuns()) return;
    // A computation that a dialog's button started has ended: the dialog
    // stays, and the application only goes idle once it closes, so the
    // request ends here with the operation it stopped.
    if (pStartModal && pStartModal == QApplication::activeModalWidget()) {
        CVistaloomApp::Get()->OnIdle(0);
        m_bEscape = false;
    }
    if (m_nDepth == 0) Flush();
}

bool CBusyGate::IsBusy() const { return m_nDepth > 0 || OperationRuns(); }

bool CBusyGate::HoldsInput() const {
    // A dialog that the command opened takes input as usual, the one it
    // started from does not (the first poll comes before the progress
    // window shows).
    return OperationRuns() || (m_nDepth > 0 && QApplication::activeModalWidget() == m_startModals.back().data());
}

bool CBusyGate::Abortable() const { return CVistaloomApp::Get()->m_nAbortAction != 0; }

void CBusyGate::Post(QObject* pContext, std::function<void()> fn) {
    QPointer<QObject> context(pContext);
    QMetaObject::invokeMethod(
        pContext,
        [this, context, fn = std::move(fn)] {
            if (IsBusy())
                m_pending.push_back({context, fn});
            else
                fn();
        },
        Qt::QueuedConnection);
}

void CBusyGate::Flush() {
    std::vector<CHeldEvent> held;
    held.swap(m_held);
    for (CHeldEvent& e : held)
        if (e.receiver) QCoreApplication::postEvent(e.receiver, e.event.release());
    std::vector<CPending> pending;
    pending.swap(m_pending);
    for (CPending& p : pending)
        if (p.context) Post(p.context, std::move(p.fn));
}

bool CBusyGate::TakeEscape() {
    bool b = m_bEscape;
    m_bEscape = false;
    return b;
}

void CBusyGate::Idle() {
    if (IsBusy() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    CVistaloomApp::Get()->OnIdle(0);
    m_bEscape = false;
    if (!m_held.empty() || !m_pending.empty()) Flush();
}

void CBusyGate::Pump() {
    const double now = Seconds();
    if (m_dLastPump >= 0 && now - m_dLastPump < kPumpInterval) return;
    m_dLastPump = now;
    // Outside an abortable operation real input stays queued for later.
    QCoreApplication::processEvents(Abortable() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

bool CBusyGate::InDialog(const QObject* pWatched) {
    // A dialog that the running command opened closes as usual.
    const QWidget* pModal = QApplication::activeModalWidget();
    // Closing reaches the dialog's native window first.
    if (pModal && pWatched == pModal->windowHandle()) return true;
    for (const QObject* p = pWatched; p && pModal; p = p->parent())
        if (p == pModal) return true;
    return false;
}

bool CBusyGate::IsUserInput(const QEvent* pEvent) {
    switch (pEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

bool CBusyGate::eventFilter(QObject* pWatched, QEvent* pEvent) {
    const QEvent::Type type = pEvent->type();
    if ((type == QEvent::Close || type == QEvent::Drop) && IsBusy() && !InDialog(pWatched)) {
        pEvent->ignore();
        return true;
    }
    if (!IsUserInput(pEvent) || !HoldsInput()) return false;
    if (Abortable()) {
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape)
            m_bEscape = true;
        return true;   // every other key is lost, as the poll discards it
    }
    // Held for after the operation (once, by the widget it was meant for).
    if (type != QEvent::MouseMove && type != QEvent::ShortcutOverride)
        m_held.push_back({pWatched, std::unique_ptr<QEvent>(pEvent->clone())});
    return true;
}
