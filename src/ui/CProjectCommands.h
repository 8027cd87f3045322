#pragma once
#include <QObject>
#include <QString>
#include <array>

#include "app/CChildFrame.h"

class QAction;
class QToolBar;
class CProjectWindow;

// One project window's commands as actions: texts, shortcuts, status
// prompts and tool tips, states refreshed from the window's rules, and the
// window's toolbar. The main window's menus forward to the active window's
// actions by their object names (the menu texts without "&").
class CProjectCommands : public QObject {
public:
    struct CInfo {
        CChildFrame::ECommand command;
        const char* text;       // menu text with its mnemonic
        const char* shortcut;   // "" for none
        const char* prompt;     // status bar prompt
        const char* tip;        // tool tip and toolbar label
    };
    static const CInfo& Info(CChildFrame::ECommand command);

    explicit CProjectCommands(CProjectWindow* pWindow);

    QAction* Action(CChildFrame::ECommand command) const { return m_actions[command]; }
    // Enabled and checked states from the window's rules.
    void Refresh();
    // The window's toolbar, in the order of its buttons.
    QToolBar* CreateToolBar(QWidget* pParent);

private:
    CProjectWindow* m_pWindow;
    std::array<QAction*, CChildFrame::cmdCount> m_actions{};
};
