/*
 * Turns a Qt key event into the engine's key number with a switch for named keys and a range test
 * for letters and digits, keeping no state.
 */
#include "ui/CKeys.h"

#include <QKeyEvent>

#include "image/decorations/VirtualKeys.h"

// Looks at key() alone, so held modifiers make no difference; pEvent must not be null.
unsigned CKeys::ToVirtualKey(const QKeyEvent* pEvent) {
    const int key = pEvent->key();
    switch (key) {
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Escape: return 0x1b;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 0x0d;
        case Qt::Key_Delete: return 0x2e;
        default: break;
    }
    // Letters and digits share their codes.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return unsigned(key);
    return 0;
}
