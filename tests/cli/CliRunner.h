#pragma once
#include <filesystem>
#include <string>

// Running the command-line tool from the tests.
struct CliResult {
    int status;            // exit status; 128 + signal number when a signal ended it
    std::string out, err;  // what it printed on stdout and on stderr
};

// Runs vistaloom-cli with args (quoted for the shell as they stand), with
// env (shell assignments such as "TMPDIR=/x") put before the command.
CliResult RunCli(const std::string& args, const std::string& env = "");

// The path of the tool.
std::string CliPath();

// A folder of the running test's own, empty: <build>/cli-test/<test name>.
std::filesystem::path FreshTestFolder();

// One shell word for a path.
std::string Quoted(const std::filesystem::path& path);

// "WxH" of an image file as ImageMagick reads it; "" when it cannot.
std::string ImageSize(const std::filesystem::path& path);
// How many pixels differ between two pictures, as ImageMagick's compare counts them.
std::string DifferingPixels(const std::filesystem::path& a, const std::filesystem::path& b);
