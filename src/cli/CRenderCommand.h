#pragma once
#include <string>

#include "cli/CCommand.h"

// render P.pan -o OUT [--image N | --last] [--recompute]: computes one image
// of a saved project (an image of its working list) and writes it.
class CRenderCommand : public CCommand {
public:
    void Register(CLI::App& app) override;
    int Run(CTerminalHost& host) override;

private:
    std::string m_strProject, m_strOutput;
    int m_nImage = -1;
    bool m_bLast = false;
    bool m_bRecompute = false;
    bool m_bAcceptDamaged = false;
};
