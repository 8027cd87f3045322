#pragma once
#include <QString>
#include <vector>

class QMenu;
class QWidget;

// The context menus of the project window by resource number: their items
// (text with its mnemonic, shortcut text). Commands are connected by the
// window that opens the menu; items without a handler yet stay disabled.
class CContextMenus {
public:
    struct CItem {
        QString text;
        QString shortcut;
    };
    static std::vector<CItem> Items(int menu);
    // A new menu (owned by pParent) with the items of the resource.
    static QMenu* Create(int menu, QWidget* pParent);
};
