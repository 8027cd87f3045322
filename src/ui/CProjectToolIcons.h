#pragma once
#include <QIcon>

#include "app/CChildFrame.h"
#include "ui/CSettingsCommands.h"

// The project window's toolbar pictures, drawn once: small line figures of
// what each command does (a quarter-turn arrow, corner brackets, ...).
class CProjectToolIcons {
public:
    static QIcon Icon(CChildFrame::ECommand command);
    // The settings commands' pictures: a figure of what they set over a slider.
    static QIcon Icon(CSettingsCommands::ESetting setting);
};
