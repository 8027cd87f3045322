#pragma once

class QKeyEvent;

// Qt's keys as the engine's virtual key numbers, 0 for keys the engine does not know.
class CKeys {
public:
    static unsigned ToVirtualKey(const QKeyEvent* pEvent);
};
