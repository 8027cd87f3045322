#pragma once
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/CBusyGate.h"

// Acts on the next modal dialog once it runs (a dialog opened by a command
// under test): fn gets the dialog, and must close it. The dialog is given
// up to half a second to become the active window, so that focus checks
// hold on a loaded machine, and fn waits while the dialog's loop computes
// something under the busy gate (a timer may fire inside its polls, where
// the gate holds the keys fn types). A dialog that fn leaves open (a failed
// check returns early) is rejected, so the test reports instead of hanging.
inline QTimer* OnNextModal(std::function<void(QWidget*)> fn) {
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fn, ticks] {
        QWidget* p = QApplication::activeModalWidget();
        if (!p || !p->isVisible() || CBusyGate::Get().HoldsInput()) return;
        if (!p->isActiveWindow() && ++*ticks < 50) return;
        pTimer->stop();
        pTimer->deleteLater();
        QPointer<QWidget> pDialog(p);
        fn(p);
        if (auto* pOpen = qobject_cast<QDialog*>(pDialog.data()); pOpen && pOpen->isVisible()) pOpen->reject();
    });
    pTimer->start();
    return pTimer;
}

// Triggers the action and runs fn on the modal dialog it opens when that is
// a TDialog (fn may leave it open); true when fn ran. The watch ends with
// the action, so a dialog that never came cannot be answered later by a
// callback whose test has gone.
template <class TDialog>
bool AnswerDialog(QAction* pAction, const std::function<void(TDialog*)>& fn) {
    bool bRan = false;
    QPointer<QTimer> pWatch = OnNextModal([&](QWidget* p) {
        if (auto* pDialog = dynamic_cast<TDialog*>(p)) {
            bRan = true;
            fn(pDialog);
        }
    });
    pAction->trigger();
    delete pWatch.data();
    return bRan;
}
