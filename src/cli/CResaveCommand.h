#pragma once
#include <string>

#include "cli/CCommand.h"

// resave IN.pan OUT.pan: opens a project as the application does (moved
// files are searched for; every question is answered as by Cancel) and saves
// it with the ordinary Save As, in the current file version.
class CResaveCommand : public CCommand {
public:
    void Register(CLI::App& app) override;
    int Run(CTerminalHost& host) override;

private:
    std::string m_strInput, m_strOutput;
};
