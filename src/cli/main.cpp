#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <vector>

#include "cli/CCommand.h"
#include "cli/CConvertCommand.h"
#include "cli/CInfoCommand.h"
#include "cli/CRenderCommand.h"
#include "cli/CResaveCommand.h"
#include "cli/CStitchCommand.h"
#include "cli/CInterruptGuard.h"
#include "cli/CTerminalHost.h"
#include "platform/CAllocator.h"
#include "platform/CThreadCount.h"
#include "project/CVistaloomApp.h"

void CCommand::Fail(const std::string& text) { std::fprintf(stderr, "vistaloom-cli: %s\n", text.c_str()); }

int main(int argc, char** argv) {
    CLI::App app{"Vistaloom: stitch overlapping photographs into a cylindrical panorama.\n"
                 "Questions the engine asks are answered by their default: No, or Cancel where offered.\n"
                 "Exit status: 0 success, 1 failure, 2 bad usage, 130 cancelled (Ctrl-C)."};
    app.set_version_flag("--version", std::string("vistaloom-cli ") + VISTALOOM_VERSION);
    app.require_subcommand(1);
    bool bQuiet = false;
    app.add_flag("-q,--quiet", bQuiet, "No progress line on stderr");
    int nThreads = 0;
    app.add_option("--threads", nThreads, "Threads for stitching (default: one per core; 1: everything in order on one)")
        ->check(CLI::Range(1, CThreadCount::kMaxThreads));
    // Given after the command's name too.
    app.fallthrough();

    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CStitchCommand>(false));
    commands.push_back(std::make_unique<CStitchCommand>(true));
    commands.push_back(std::make_unique<CConvertCommand>());
    commands.push_back(std::make_unique<CInfoCommand>());
    commands.push_back(std::make_unique<CRenderCommand>());
    commands.push_back(std::make_unique<CResaveCommand>());
    for (auto& c : commands) c->Register(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return CCommand::kExitUsage;
    }

    CThreadCount::Set(nThreads);
    CTerminalHost host(bQuiet);
    CHost::Set(&host);
    CAllocator::InstallNewHandler();
    CVistaloomApp application;
    CInterruptGuard guard(&host);
    int status = CCommand::kExitUsage;
    for (auto& c : commands)
        if (c->m_pSubcommand && c->m_pSubcommand->parsed()) status = c->Run(host);
    CHost::Set(nullptr);
    return status;
}
