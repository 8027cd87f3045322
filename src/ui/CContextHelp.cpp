/*
 * Runs the context-help mode as an event filter on the whole application, installed by the
 * constructor and removed by End. A button press is swallowed unless it hits a menu bar, and the
 * release that follows looks up the topic, ends the mode and shows the help. g_pActive holds the
 * one running instance, which is also how IsActive knows the state.
 */
#include "ui/CContextHelp.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include "app/CHelpSystem.h"
#include "ui/CMainFrame.h"
#include "ui/CProjectWindow.h"

namespace {
const char* const kTopicProperty = "helpTopic";
QPointer<CContextHelp> g_pActive;
}  // namespace

void CContextHelp::SetTopic(QAction* pAction, unsigned topic) { pAction->setProperty(kTopicProperty, topic); }

unsigned CContextHelp::TopicOf(const QAction* pAction) {
    // An action that was never given a topic yields 0 from the empty property; a null action
    // yields kDefaultTopic.
    return pAction ? pAction->property(kTopicProperty).toUInt() : CHelpSystem::kDefaultTopic;
}

unsigned CContextHelp::TopicAt(QWidget* pWidget, QPoint pos) {
    if (auto* pMenu = qobject_cast<QMenu*>(pWidget)) return TopicOf(pMenu->actionAt(pos));
    if (auto* pButton = qobject_cast<QToolButton*>(pWidget)) return TopicOf(pButton->defaultAction());
    for (QWidget* p = pWidget; p; p = p->parentWidget())
        if (auto* pWindow = dynamic_cast<CProjectWindow*>(p)) return pWindow->HelpTopic();
    return CHelpSystem::kDefaultTopic;
}

CContextHelp::CContextHelp(CMainFrame* pFrame) : QObject(pFrame), m_pFrame(pFrame) {
    qApp->installEventFilter(this);
    // Override cursors stack, so this needs exactly one restore, done in End. Begin's check of
    // g_pActive prevents a second push.
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void CContextHelp::Begin(CMainFrame* pFrame) {
    if (!g_pActive) g_pActive = new CContextHelp(pFrame);
}

bool CContextHelp::IsActive() { return g_pActive != nullptr; }

void CContextHelp::End() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    g_pActive = nullptr;
    // End runs inside this object's own eventFilter, so the deletion has to wait for the event
    // loop.
    deleteLater();
}

bool CContextHelp::eventFilter(QObject* pWatched, QEvent* pEvent) {
    auto* pWidget = qobject_cast<QWidget*>(pWatched);
    if (!pWidget || g_pActive != this) return false;
    switch (pEvent->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(pEvent)->key() != Qt::Key_Escape) return false;
            End();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Menus open as usual so that their items can be chosen.
            return !qobject_cast<QMenuBar*>(pWidget);
        case QEvent::MouseButtonRelease: {
            if (qobject_cast<QMenuBar*>(pWidget)) return false;
            // Looked up before the popups close, while the clicked menu still has its item under
            // the pointer.
            const unsigned topic = TopicAt(pWidget, static_cast<QMouseEvent*>(pEvent)->position().toPoint());
            while (QWidget* pPopup = QApplication::activePopupWidget()) pPopup->close();
            CMainFrame* pFrame = m_pFrame;
            End();
            pFrame->ShowHelp(topic);
            return true;
        }
        default:
            return false;
    }
}
