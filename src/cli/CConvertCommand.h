#pragma once
#include <string>

#include "cli/CCommand.h"

// convert IN OUT [--rotate N] [--16bit]: reads a file as an imported image
// (rotation applied while reading) and writes it with the engine's writers.
class CConvertCommand : public CCommand {
public:
    void Register(CLI::App& app) override;
    int Run(CTerminalHost& host) override;

private:
    std::string m_strInput, m_strOutput;
    int m_nRotate = 0;
    bool m_b16Bit = false;
    bool m_bAcceptDamaged = false;
};
