#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CliRunner.h"
#include "cli/CInterruptGuard.h"
#include "platform/CConsoleHost.h"

namespace fs = std::filesystem;

// In a child process: the first interrupt only asks the engine to stop; the
// second ends the program at once with 130, removing the temporaries still
// pending but not those handed over.
TEST(CInterruptGuardTest, ASecondInterruptEndsAtOnceAndRemovesPendingFiles) {
    const fs::path dir = FreshTestFolder();
    const fs::path pending = dir / "out.tif$", handedOver = dir / "report.json$";
    for (const fs::path& p : {pending, handedOver}) std::ofstream(p) << "x";
    const pid_t pid = fork();
    if (pid == 0) {
        CConsoleHost host;
        CInterruptGuard guard(&host);
        CInterruptGuard::AddPendingFile(pending.string());
        CInterruptGuard::AddPendingFile(handedOver.string());
        CInterruptGuard::RemovePendingFile(handedOver.string());
        raise(SIGINT);
        if (!CInterruptGuard::WasInterrupted()) _exit(1);
        raise(SIGINT);
        _exit(2);   // not reached
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 130);
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_TRUE(fs::exists(handedOver));
}
