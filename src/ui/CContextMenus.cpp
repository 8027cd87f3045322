/*
 * Holds the item tables of the context menus 184 to 187 and translates an item's text into a
 * project window command. Create builds a menu with its items disabled, and the code that opens it
 * enables those it can connect. The texts, ampersands included, serve as keys: rewording an item
 * in Items without the same change in CommandOf leaves it without a command.
 */
#include "ui/CContextMenus.h"

#include <QMenu>

#include "app/CThumbView.h"

std::vector<CContextMenus::CItem> CContextMenus::Items(int menu) {
    switch (menu) {
        case 184:
            return {{"&Approve", ""}, {"Show &source", ""}, {"Next image", "Alt+Right"},
                    {"Previous image", "Alt+Left"}, {"&Properties", ""}, {"&Notes", ""},
                    {"Improve &quality", ""}};
        case 185:
            return {{"&Approve", ""}, {"&Fine tune", ""}, {"&Clear fine tuning", ""}, {"Re-&stitch", ""},
                    {"Next seam", "Alt+Right"}, {"Previous seam", "Alt+Left"}};
        case 186:
            return {{"Show &image", ""}, {"Show &source", ""}, {"&Properties", ""}, {"&Notes", ""}};
        case 187:
            return {{"&Approve", ""}, {"&Fine tune", ""}, {"&Clear fine tuning", ""}, {"Re-&stitch", ""},
                    {"&Properties", ""}, {"&Notes", ""}};
        // An unknown number gives no items, so Create returns an empty menu.
        default:
            return {};
    }
}

QMenu* CContextMenus::Create(int menu, QWidget* pParent) {
    auto* pMenu = new QMenu(pParent);
    pMenu->setObjectName(QStringLiteral("menu%1").arg(menu));
    for (const CItem& item : Items(menu)) {
        QAction* pAction = pMenu->addAction(item.text);
        if (!item.shortcut.isEmpty()) pAction->setShortcut(QKeySequence(item.shortcut));
        pAction->setEnabled(false);
    }
    return pMenu;
}

CChildFrame::ECommand CContextMenus::CommandOf(int menu, const QString& text) {
    using F = CChildFrame;
    // Has to come before the table: "Show &source" is cmdStripShowSource in this menu but
    // cmdShowSource in the others.
    if (menu == CThumbView::kThumbnailMenu) {
        if (text == QStringLiteral("Show &image")) return F::cmdStripShowImage;
        if (text == QStringLiteral("Show &source")) return F::cmdStripShowSource;
        return F::cmdCount;
    }
    // Beyond the strip's menu the number plays no part, so a text means the same in each menu.
    // Images and seams share commands: "Next image" and "Next seam" both give cmdNext.
    static const struct {
        const char* text;
        F::ECommand command;
    } s_items[] = {{"&Approve", F::cmdApprove},       {"Show &source", F::cmdShowSource},
                   {"Next image", F::cmdNext},         {"Previous image", F::cmdPrevious},
                   {"Improve &quality", F::cmdImproveQuality}, {"&Fine tune", F::cmdFineTune},
                   {"&Clear fine tuning", F::cmdClearFineTune}, {"Re-&stitch", F::cmdRestitch},
                   {"Next seam", F::cmdNext},          {"Previous seam", F::cmdPrevious}};
    for (const auto& item : s_items)
        if (text == QLatin1String(item.text)) return item.command;
    return F::cmdCount;
}
