#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next modal dialog once it runs (a dialog opened by a command
// under test): fn gets the dialog, and must close it.
inline void OnNextModal(std::function<void(QWidget*)> fn) {
    auto* pTimer = new QTimer;
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fn] {
        QWidget* p = QApplication::activeModalWidget();
        if (!p || !p->isVisible()) return;
        pTimer->stop();
        pTimer->deleteLater();
        fn(p);
    });
    pTimer->start();
}
