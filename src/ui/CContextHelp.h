#pragma once
#include <QObject>

class QAction;
class QWidget;
class CMainFrame;

// The context-help mode (Shift+F1): the cursor turns into the help arrow and
// the next click opens the help topic of what was clicked, a menu item or
// toolbar button by its own topic, a project window by what it is doing,
// anything else the application's. The click does nothing else; Escape
// leaves the mode.
class CContextHelp : public QObject {
public:
    static void SetTopic(QAction* pAction, unsigned topic);
    static unsigned TopicOf(const QAction* pAction);
    // The topic of a click at pos (widget coordinates) on a widget.
    static unsigned TopicAt(QWidget* pWidget, QPoint pos);

    static void Begin(CMainFrame* pFrame);
    static bool IsActive();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    explicit CContextHelp(CMainFrame* pFrame);
    void End();

    CMainFrame* m_pFrame;
};
