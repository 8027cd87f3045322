#pragma once
#include <QString>
#include <vector>

#include "app/CChildFrame.h"

class QMenu;
class QWidget;

// The context menus of the project window by resource number: their items
// (text with its mnemonic, shortcut text). Commands are connected by the
// window that opens the menu; items without a command stay disabled.
class CContextMenus {
public:
    struct CItem {
        QString text;
        QString shortcut;
    };
    static std::vector<CItem> Items(int menu);
    // A new menu (owned by pParent) with the items of the resource.
    static QMenu* Create(int menu, QWidget* pParent);
    // The project window's command of an item (cmdCount: none yet).
    static CChildFrame::ECommand CommandOf(int menu, const QString& text);
};
