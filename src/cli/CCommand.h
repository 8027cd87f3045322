#pragma once
#include <string>

namespace CLI { class App; }
class CTerminalHost;

// One subcommand of the tool: registers its options and runs.
class CCommand {
public:
    enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitCancelled = 130 };

    virtual ~CCommand() = default;
    virtual void Register(CLI::App& app) = 0;
    // Runs after a successful parse when this subcommand was chosen.
    virtual int Run(CTerminalHost& host) = 0;

    // One-line message on stderr: "vistaloom-cli: TEXT".
    static void Fail(const std::string& text);

    CLI::App* m_pSubcommand = nullptr;
};
