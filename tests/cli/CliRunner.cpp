/*
 * Runs the command-line tool and ImageMagick for the tests and returns what they printed. RunCli
 * starts a shell in a child process, gathers stdout and stderr through two pipes until both are
 * closed, and only then collects the exit status. The picture helpers read a single command's
 * output through popen and put their paths through Quoted first.
 */
#include "CliRunner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string CliPath() { return std::string(VISTALOOM_BINARY_DIR) + "/vistaloom-cli"; }

std::string Quoted(const fs::path& path) {
    std::string s = "'";
    // A quote in the path closes the word, adds an escaped quote and opens the word again, so it's
    // becomes 'it'\''s'.
    for (char c : path.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

CliResult RunCli(const std::string& args, const std::string& env) {
    const std::string cmd = env + (env.empty() ? "" : " ") + CliPath() + " " + args;
    // The status stays -1 when a pipe, the fork or the wait fails, which no exit status of the
    // tool can equal.
    CliResult r{-1, "", ""};
    int out[2], err[2];
    if (pipe(out) != 0) return r;
    if (pipe(err) != 0) {
        close(out[0]), close(out[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its own write ends, or the pipes would never report their end and
    // the loop below would not finish.
    close(out[1]), close(err[1]);
    // Both pipes are drained together so that neither can fill and stall the tool.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; i++) {
            // A hang-up counts as readable too: read then returns what is left and finally 0,
            // which closes this side.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe is no longer watched while
                // the other one goes on.
                fds[i].fd = -1;
                open--;
            }
        }
    }
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid)
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : (WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1);
    return r;
}

std::string ImageSize(const fs::path& path) {
    std::string size;
    FILE* p = popen(("identify -format %wx%h " + Quoted(path) + " 2>/dev/null").c_str(), "r");
    if (!p) return size;
    char buf[64];
    while (fgets(buf, sizeof buf, p)) size += buf;
    return pclose(p) == 0 ? size : "";
}

std::string DifferingPixels(const fs::path& a, const fs::path& b) {
    std::string count;
    FILE* p = popen(("compare -metric AE " + Quoted(a) + " " + Quoted(b) + " null: 2>&1").c_str(), "r");
    if (!p) return count;
    char buf[64];
    while (fgets(buf, sizeof buf, p)) count += buf;
    pclose(p);   // compare exits 1 when the pictures differ
    // Only the leading number is kept: "12 (0.5)" gives "12". Without a space or newline the whole
    // text is returned.
    return count.substr(0, count.find_first_of(" \n"));
}

fs::path FreshTestFolder() {
    fs::path dir = fs::path(VISTALOOM_BINARY_DIR) / "cli-test" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ec;   // (a file system left mounted by a crashed run stays, emptied)
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}
