/*
 * Parses the command line, runs the one chosen command and turns the outcome into the exit status.
 * The commands are registered before parsing, while the host and the application are set up only
 * after it succeeds, so help and usage errors never start the engine. Every path that prints to
 * stdout ends in CheckStandardOutput.
 */
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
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

namespace {
// What was printed on stdout must have reached it (a full disk, a closed
// pipe): otherwise the run failed, whatever it computed.
int CheckStandardOutput(int status) {
    // Cleared so that a nonzero value afterwards stems from the flushes; if they leave none, EIO
    // stands in for the message.
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return status;
    CCommand::Fail(std::string("cannot write the standard output: ") + std::strerror(errno ? errno : EIO));
    // Only a success is turned into a failure; a cancelled run keeps its 130.
    return status == CCommand::kExitOk ? CCommand::kExitFailed : status;
}

int RunChosen(std::vector<std::unique_ptr<CCommand>>& commands, CTerminalHost& host) {
    try {
        for (auto& c : commands)
            if (c->m_pSubcommand && c->m_pSubcommand->parsed()) return c->Run(host);
    } catch (const std::exception& e) {
        // An escaping exception ends as an ordinary failure status, so main still detaches the
        // host and checks stdout.
        CCommand::Fail(std::string("unexpected failure: ") + e.what());
        return CCommand::kExitFailed;
    }
    return CCommand::kExitUsage;
}
}  // namespace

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

    // Created after fallthrough() because a CLI11 subcommand takes that setting from its parent at
    // creation.
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.push_back(std::make_unique<CStitchCommand>(false));
    commands.push_back(std::make_unique<CStitchCommand>(true));
    commands.push_back(std::make_unique<CConvertCommand>());
    commands.push_back(std::make_unique<CInfoCommand>());
    commands.push_back(std::make_unique<CRenderCommand>());
    commands.push_back(std::make_unique<CResaveCommand>());
    for (auto& c : commands) c->Register(app);

    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must precede the general one.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return CheckStandardOutput(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return CheckStandardOutput(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return CheckStandardOutput(app.exit(e));
    } catch (const CLI::ParseError& e) {
        // Prints the message; CLI11's own error code is dropped in favour of the documented 2.
        app.exit(e);
        return CCommand::kExitUsage;
    }

    // Still 0 when --threads was not given, since the option itself accepts nothing below 1.
    CThreadCount::Set(nThreads);
    CTerminalHost host(bQuiet);
    CHost::Set(&host);
    CAllocator::InstallNewHandler();
    CVistaloomApp application;
    CInterruptGuard guard(&host);
    int status = RunChosen(commands, host);
    // Detached while the host still exists, so the global pointer does not outlive it.
    CHost::Set(nullptr);
    return CheckStandardOutput(status);
}
