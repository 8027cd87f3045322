#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;

// Holds the application still while an operation runs on the user
// interface thread and the progress polling lets the event loop turn:
// deferred requests wait until it ends, windows refuse to close, panes
// paint their last picture, and user input is swallowed in operations that
// Escape can stop (an Escape is noted for the poll) or held back and
// replayed afterwards in the others. It also runs the idle step that clears
// a cancel request: when the loop is about to wait and nothing runs, at the
// start of every top-level command, and at the end of one that a dialog's
// button started (the dialog stays open, so the loop never goes idle).
class CBusyGate : public QObject {
public:
    static CBusyGate& Get();

    // A top-level command or a computation runs while a guard lives.
    class CGuard {
    public:
        CGuard();
        ~CGuard();
        CGuard(const CGuard&) = delete;
        CGuard& operator=(const CGuard&) = delete;
    };

    bool IsBusy() const;
    // User input is held back or swallowed now: an operation runs, or a
    // command computes under the dialog (or main window) it started from.
    bool HoldsInput() const;
    // Runs fn later through the event loop, once nothing runs; dropped when
    // the context object is gone by then.
    void Post(QObject* pContext, std::function<void()> fn);
    // True once when an Escape arrived during an abortable operation.
    bool TakeEscape();
    // The idle step, when no operation, modal dialog or popup is active.
    void Idle();

    // Lets the event loop deliver what is queued (timers, repaints, input
    // for the gate to sort), at most every 40 ms.
    void Pump();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    CBusyGate();
    void Enter();
    void Leave();
    void Flush();
    bool Abortable() const;
    static bool IsUserInput(const QEvent* pEvent);
    static bool InDialog(const QObject* pWatched);

    struct CPending {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    struct CHeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    int m_nDepth = 0;
    std::vector<QPointer<QWidget>> m_startModals;   // the dialog active as each running command began

    bool m_bEscape = false;
    double m_dLastPump = -1.0;
    std::vector<CPending> m_pending;
    std::vector<CHeldEvent> m_held;
};
