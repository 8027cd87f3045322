#pragma once
#include <string>

#include "cli/CCommand.h"

// info P.pan [--json]: loads a project without computing pixels or asking
// anything, and prints its settings and its image graph.
class CInfoCommand : public CCommand {
public:
    void Register(CLI::App& app) override;
    int Run(CTerminalHost& host) override;

private:
    int Refuse(const std::string& status, const std::string& message) const;

    std::string m_strProject;
    bool m_bJson = false;
};
