#pragma once
#include <QIcon>

#include "app/CChildFrame.h"

// The project window's toolbar pictures, drawn once: small line figures of
// what each command does (a quarter-turn arrow, corner brackets, ...).
class CProjectToolIcons {
public:
    static QIcon Icon(CChildFrame::ECommand command);
};
